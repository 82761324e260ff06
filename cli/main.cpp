// quarv-convert: YUV4MPEG2 4:2:0 in, YUV4MPEG2 4:2:2 or raw YUY2 out, through
// the conversion engine's sixteen methods. See cli/options.h for the command
// line and docs/cli.md for its use in pipelines.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#endif

#include "cli/byte_stream.h"
#include "cli/convert.h"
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

// One line on standard error; bytes from hostile input cannot break it.
void report(std::string message) {
    for (char& c : message) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    std::fprintf(stderr, "quarv-convert: %s\n", message.c_str());
}

// A stdio stream for a path or "-"; closes only what it opened.
class Stream {
  public:
    ~Stream() {
        if (file_ && owned_) std::fclose(file_);
    }
    bool open(const std::string& path, bool output, std::string& error) {
        if (path == "-") {
            file_ = output ? stdout : stdin;
        } else {
            file_ = std::fopen(path.c_str(), output ? "wb" : "rb");
            owned_ = true;
            if (!file_) {
                error = std::string("cannot open ") + (output ? "output" : "input") + " '" + path +
                        "': " + std::strerror(errno);
                return false;
            }
        }
        // Large buffers: a frame goes out in a few system calls, then is flushed.
        std::setvbuf(file_, nullptr, _IOFBF, std::size_t(1) << 20);
        return true;
    }
    // Closes a file it opened, reporting a failed final write.
    bool close(std::string& error) {
        if (!file_ || !owned_) return true;
        const int r = std::fclose(file_);
        file_ = nullptr;
        if (r != 0) error = std::string("cannot write output: ") + std::strerror(errno);
        return r == 0;
    }
    std::FILE* get() const { return file_; }

  private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
};

// Opening the output truncates it: refuse when it is the input itself.
bool same_file(const std::string& input, const std::string& output) {
    if (input == "-" || output == "-") return false;
    if (input == output) return true;
#ifndef _WIN32
    struct stat a {
    }, b{};
    if (stat(input.c_str(), &a) == 0 && stat(output.c_str(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#endif
    return false;
}

int run(const Options& options) {
    if (same_file(options.input, options.output)) {
        report("INPUT and OUTPUT are the same file");
        return kExitUsage;
    }
    std::string error;
    Stream in;
    if (!in.open(options.input, false, error)) {
        report(error);
        return kExitBadInput;
    }
    FileSource source(in.get());
    Y4mReader reader(source);
    // The header is checked before the output is created or truncated.
    if (!reader.read_header(error)) {
        report(error);
        return kExitBadInput;
    }
    Stream out;
    if (!out.open(options.output, true, error)) {
        report(error);
        return kExitBadInput;
    }
    FileSink sink(out.get());
    Progress progress(stderr, stderr_is_terminal());
    const ConvertResult result =
        convert_stream(reader, sink, options, [&](uint64_t frames) { progress.update(frames); });
    progress.finish(result.frames);
    if (!out.close(error)) {
        report(error);
        return kExitBadInput;
    }
    if (!result.ok) {
        report(result.error);
        return kExitBadInput;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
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
