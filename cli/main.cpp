// quarv-convert: YUV4MPEG2 4:2:0 in, YUV4MPEG2 4:2:2 or raw YUY2 out, through
// the conversion engine's sixteen methods. See cli/options.h for the command
// line and docs/cli.md for its use in pipelines.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/byte_stream.h"
#include "cli/convert.h"
#include "cli/files.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/y4m_reader.h"

#ifndef QUARV_VERSION
#define QUARV_VERSION "unknown"
#endif

namespace {

using namespace quarv::cli;

constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;
// The pipe buffer asked for at either end: the most Linux grants unprivileged
// processes by default (fs.pipe-max-size).
constexpr int kPipeBytes = 1 << 20;

// One line on standard error; bytes from hostile input cannot break it.
void report(std::string message) {
    for (char& c : message) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    std::fprintf(stderr, "quarv-convert: %s\n", message.c_str());
}

// How a message names a path or "-".
std::string stream_name(const std::string& path, bool output) {
    if (path == "-") return output ? "standard output" : "standard input";
    return output ? "OUTPUT" : "INPUT";
}

int run(const Options& options) {
    for (const std::string& warning : unused_option_warnings(options)) report(warning);
    const std::string terminal =
        "refusing to write binary video to a terminal: redirect standard output or name an "
        "OUTPUT file";
    if (options.output == "-" && is_terminal(1)) {
        report(terminal);
        return kExitUsage;
    }
    // Opening the output truncates it, and appending to the input would make
    // the converter read its own output: refuse one file on both sides, by
    // name or through descriptors (< f 1<>f, < f >>f).
    const std::optional<FileIdentity> in_id = identity_of_stream(options.input, false);
    const std::optional<FileIdentity> out_id = identity_of_stream(options.output, true);
    if ((options.input == options.output && options.input != "-") ||
        (in_id && out_id && *in_id == *out_id)) {
        report(stream_name(options.input, false) + " and " + stream_name(options.output, true) +
               " are the same file");
        return kExitUsage;
    }
    std::string error;
    const int in = open_stream(options.input, false, error);
    if (in < 0) {
        report(error);
        return kExitBadInput;
    }
    enlarge_pipe(in, kPipeBytes);
    DescriptorSource source(in);
    Y4mReader reader(source);
    // The header is checked before the output is created or truncated.
    const bool header_ok = reader.read_header(error);
    if (!header_ok) {
        close_stream(in, options.input, error);
        report(error);
        return kExitBadInput;
    }
    const Y4mHeader& header = reader.header();
    const int out = open_stream(options.output, true, error);
    if (out < 0) {
        close_stream(in, options.input, error);
        report(error);
        return kExitBadInput;
    }
    if (is_terminal(out)) {
        close_stream(out, options.output, error);
        close_stream(in, options.input, error);
        report(terminal);
        return kExitUsage;
    }
    enlarge_pipe(out, kPipeBytes);
    // Once the output is there: a run that stops earlier says only why.
    for (const std::string& field : header.dropped_fields)
        report("warning: " + dropped_field_text(field));
    DescriptorSink sink(out);
    Progress progress(stderr, !options.quiet && stderr_is_terminal());
    const ConvertResult result =
        convert_stream(reader, sink, options, [&](uint64_t frames) { progress.update(frames); });
    std::string close_error;
    const bool closed = close_stream(out, options.output, close_error);
    close_stream(in, options.input, error);
    if (!result.ok) {
        progress.finish(result.frames, "");
        report(result.error);
        return kExitBadInput;
    }
    if (!closed) {
        progress.finish(result.frames, "");
        report(close_error);
        return kExitBadInput;
    }
    for (const std::string& warning : auto_unused_option_warnings(result, options)) report(warning);
    const std::string summary = summary_text(result, options, header.interlacing);
    if (progress.enabled())
        progress.finish(result.frames, summary);
    else if (!options.quiet)
        report(summary);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine line = parse_command_line(args);
    switch (line.command) {
        case Command::usage_error:
            report(line.error);
            return kExitUsage;
        case Command::help:
            std::fputs(usage_text().c_str(), stdout);
            return 0;
        case Command::version:
            std::printf("quarv-convert %s\n", QUARV_VERSION);
            return 0;
        case Command::list_methods:
            std::fputs(method_list_text().c_str(), stdout);
            return 0;
        case Command::convert:
            break;
    }
    try {
        return run(line.options);
    } catch (const std::exception& e) {
        report(e.what());
        return kExitBadInput;
    }
}
