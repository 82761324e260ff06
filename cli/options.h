// The command line of quarv-convert:
//
//   quarv-convert [--method M] [--field-threshold N] [--frame-threshold N]
//                 [--display-mode D] [--interlace I] [--format y4m|yuy2|uyvy]
//                 [--quiet] INPUT OUTPUT
//   quarv-convert --list-methods | --help | --version
//
// Every option also takes its value as --option=VALUE. "-" names standard
// input or output; "--" ends the options, for file names that begin with '-'.
// quarv-play takes the same options through parse_arguments, with its own
// beside them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame_contract.h"
#include "settings/settings.h"

namespace quarv::cli {

// y4m: YUV4MPEG2 C422; yuy2, uyvy: raw packed frames of that byte order.
enum class OutputFormat { y4m, yuy2, uyvy };

// --interlace: the interlacing the frames are taken to have. stream (given
// as "auto"): what the stream says, its header's I field and each frame's I
// tag; the others override both for every frame: auto's choice of method,
// and the output's header (It, Ib, Ip), whose FRAME lines then carry no I tag.
enum class Interlace { stream, tff, bff, progressive };

// The method, thresholds and display mode at the defaults of the settings
// rules (settings/settings.h), the filter's own.
ConverterSettings default_settings();

struct Options {
    // --method, --field-threshold, --frame-threshold, --display-mode, in the
    // filter's settings record; their ranges are its rules.
    ConverterSettings settings = default_settings();
    // --method auto (the default): each frame's method from its kind
    // (cli/auto_method.h); settings.method is then not used.
    bool method_auto = true;
    Interlace interlace = Interlace::stream;
    OutputFormat format = OutputFormat::y4m;
    bool quiet = false;  // no progress and no summary on standard error
    // Which of the above the command line gave (quarv-play keeps the
    // filter's stored setting for those it did not).
    struct Given {
        bool method = false, field_threshold = false, frame_threshold = false, display_mode = false,
             format = false, interlace = false;
    } given;
    std::string input;   // path or "-"
    std::string output;  // path or "-"
};

// The method every frame gets, or none for auto.
std::optional<uint32_t> explicit_method(const Options& options);

// The header's I letter (p, t, b) an --interlace value stands for; 0 for stream.
char interlacing_letter(Interlace interlace);
// "tff", "bff", "progressive"; "auto" for stream.
const char* interlace_name(Interlace interlace);

enum class Command { convert, list_methods, help, version, usage_error };

// An option of one tool only, e.g. quarv-play's --module PATH.
struct ToolOption {
    std::string_view name;
    bool takes_value;
};

struct CommandLine {
    Command command = Command::usage_error;
    Options options;
    std::string error;                    // for usage_error: one line naming the problem
    std::vector<std::string> positional;  // the arguments that are not options
    // The tool's own options given, in order, with their values ("" for a flag).
    std::vector<std::pair<std::string, std::string>> tool_options;
};

// The options both tools take, and tool_options beside them; paths are left
// in positional. args: the arguments after the program name.
CommandLine parse_arguments(const std::vector<std::string_view>& args,
                            const std::vector<ToolOption>& tool_options = {});

// quarv-convert's command line: parse_arguments, then exactly INPUT and
// OUTPUT, and the output format from OUTPUT when --format is not given.
CommandLine parse_command_line(const std::vector<std::string_view>& args);

// The format for an output path when --format is not given: raw YUY2 for a
// name ending in ".yuy2", raw UYVY for one ending in ".uyvy" (in any case),
// else YUV4MPEG2.
OutputFormat format_for_output(std::string_view path);

// The text of --help and of --list-methods, each ending in '\n'.
std::string usage_text();
std::string method_list_text();

// "3 (p_6samples)".
std::string method_text(uint32_t method);
// The methods that read the thresholds and the display mode, by index, the
// last two joined by `last` ("and", "or"), as messages name them.
std::string detection_methods_text(std::string_view last);

// Warnings for options given that the method never reads: the thresholds and
// the display mode mean something to the field-adaptive methods only. For an
// explicit method; auto's are known only when the stream has been converted.
std::vector<std::string> unused_option_warnings(const Options& options);
// The names of the options given that only the field-adaptive methods read.
std::vector<std::string_view> given_field_adaptive_options(const Options& options);

}  // namespace quarv::cli
