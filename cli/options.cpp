#include "cli/options.h"

#include <cstdio>

#include "cli/auto_method.h"
#include "engine/method_table.h"

namespace quarv::cli {

const char* const kDisplayModeNames[4] = {"hide", "both", "frame-diff", "field-diff"};

namespace {

// Decimal digits only, value within 0..top.
bool parse_bounded(std::string_view s, uint32_t top, uint32_t& value, bool& out_of_range) {
    out_of_range = false;
    if (s.empty() || s.size() > 9) {
        out_of_range = !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
        return false;
    }
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v > top) {
        out_of_range = true;
        return false;
    }
    value = v;
    return true;
}

// "progressive 3, interlaced 10, unknown 14", wrapped for --help.
std::string auto_table_text() {
    std::string text;
    for (int k = 0; k < kFrameKinds; ++k) {
        const FrameKind kind = FrameKind(k);
        text += std::string(k ? ",\n                       " : "\n                       ") +
                frame_kind_name(kind) + " " + method_text(auto_method(kind));
    }
    return text;
}

std::string quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

bool parse_threshold(std::string_view option, std::string_view text, uint32_t& value,
                     std::string& error) {
    bool out_of_range = false;
    if (parse_bounded(text, 255, value, out_of_range)) return true;
    error = std::string(option) + ": " + quoted(text) +
            (out_of_range ? " is out of range 0..255" : " is not a number 0..255");
    return false;
}

bool parse_method(std::string_view text, uint32_t& value, std::string& error) {
    if (text == "auto") {
        value = kMethodAuto;
        return true;
    }
    bool out_of_range = false;
    if (parse_bounded(text, uint32_t(kMethodCount - 1), value, out_of_range)) return true;
    if (out_of_range) {
        error =
            "--method: " + quoted(text) + " is out of range 0.." + std::to_string(kMethodCount - 1);
        return false;
    }
    const int found = find_method(text);
    if (found >= 0) {
        value = uint32_t(found);
        return true;
    }
    error =
        "--method: " + quoted(text) + " is not auto or a method index or name (see --list-methods)";
    return false;
}

bool parse_display_mode(std::string_view text, uint32_t& value, std::string& error) {
    bool out_of_range = false;
    if (parse_bounded(text, 3, value, out_of_range)) return true;
    for (uint32_t i = 0; i < 4; ++i) {
        if (text == kDisplayModeNames[i]) {
            value = i;
            return true;
        }
    }
    error = "--display-mode: " + quoted(text) +
            (out_of_range ? " is out of range 0..3"
                          : " is not 0..3, hide, both, frame-diff or field-diff");
    return false;
}

bool parse_format(std::string_view text, OutputFormat& format, std::string& error) {
    if (text == "y4m") {
        format = OutputFormat::y4m;
        return true;
    }
    if (text == "yuy2") {
        format = OutputFormat::yuy2;
        return true;
    }
    if (text == "uyvy") {
        format = OutputFormat::uyvy;
        return true;
    }
    error = "--format: " + quoted(text) + " is not y4m, yuy2 or uyvy";
    return false;
}

bool ends_with_ignoring_case(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    s.remove_prefix(s.size() - suffix.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

OutputFormat format_for_output(std::string_view path) {
    if (ends_with_ignoring_case(path, ".yuy2")) return OutputFormat::yuy2;
    if (ends_with_ignoring_case(path, ".uyvy")) return OutputFormat::uyvy;
    return OutputFormat::y4m;
}

CommandLine parse_arguments(const std::vector<std::string_view>& args,
                            const std::vector<ToolOption>& tool_options) {
    CommandLine result;
    Options& o = result.options;
    bool list = false, help = false, version = false, options_done = false;

    auto fail = [&](std::string message) {
        result.command = Command::usage_error;
        result.error = std::move(message);
        return result;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            result.positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "--list-methods") {
            list = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        if (arg == "--version") {
            version = true;
            continue;
        }
        if (arg == "--quiet" || arg == "-q") {
            o.quiet = true;
            continue;
        }

        // Options with a value: "--name value" or "--name=value".
        std::string_view name = arg;
        std::string_view value;
        bool has_value = false;
        const std::size_t eq = arg.find('=');
        if (arg.substr(0, 2) == "--" && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        if (has_value && (name == "--list-methods" || name == "--help" || name == "--version" ||
                          name == "--quiet"))
            return fail(std::string(name) + " takes no value");
        const ToolOption* tool = nullptr;
        for (const ToolOption& t : tool_options) {
            if (t.name == name) tool = &t;
        }
        if (tool && !tool->takes_value) {
            if (has_value) return fail(std::string(name) + " takes no value");
            result.tool_options.emplace_back(std::string(name), std::string());
            continue;
        }
        const bool known = tool || name == "--method" || name == "--field-threshold" ||
                           name == "--frame-threshold" || name == "--display-mode" ||
                           name == "--format";
        if (!known) return fail("unknown option " + quoted(name) + " (see --help)");
        if (!has_value) {
            if (i + 1 >= args.size()) return fail(std::string(name) + " needs a value");
            value = args[++i];
        }

        std::string error;
        bool ok = true;
        if (tool) {
            result.tool_options.emplace_back(std::string(name), std::string(value));
        } else if (name == "--method") {
            ok = parse_method(value, o.method, error);
            o.given.method = true;
        } else if (name == "--field-threshold") {
            ok = parse_threshold(name, value, o.field_threshold, error);
            o.given.field_threshold = true;
        } else if (name == "--frame-threshold") {
            ok = parse_threshold(name, value, o.frame_threshold, error);
            o.given.frame_threshold = true;
        } else if (name == "--display-mode") {
            ok = parse_display_mode(value, o.display_mode, error);
            o.given.display_mode = true;
        } else {
            ok = parse_format(value, o.format, error);
            o.given.format = true;
        }
        if (!ok) return fail(error);
    }

    result.command = help      ? Command::help
                     : version ? Command::version
                     : list    ? Command::list_methods
                               : Command::convert;
    return result;
}

CommandLine parse_command_line(const std::vector<std::string_view>& args) {
    CommandLine result = parse_arguments(args);
    if (result.command != Command::convert) return result;
    const std::vector<std::string>& positional = result.positional;
    auto fail = [&](std::string message) {
        result.command = Command::usage_error;
        result.error = std::move(message);
        return result;
    };
    if (positional.empty()) return fail("missing INPUT and OUTPUT (see --help)");
    if (positional.size() == 1) return fail("missing OUTPUT after " + quoted(positional[0]));
    if (positional.size() > 2)
        return fail("unexpected argument " + quoted(positional[2]) +
                    ": only INPUT and OUTPUT are taken");
    Options& o = result.options;
    o.input = positional[0];
    o.output = positional[1];
    if (!o.given.format) o.format = format_for_output(o.output);
    return result;
}

std::string method_text(uint32_t method) {
    if (method >= uint32_t(kMethodCount)) return "auto";
    return std::to_string(method) + " (" + kMethodDescriptions[method].name + ")";
}

std::vector<std::string_view> given_field_adaptive_options(const Options& o) {
    std::vector<std::string_view> names;
    if (o.given.field_threshold) names.push_back("--field-threshold");
    if (o.given.frame_threshold) names.push_back("--frame-threshold");
    if (o.given.display_mode) names.push_back("--display-mode");
    return names;
}

std::vector<std::string> unused_option_warnings(const Options& o) {
    std::vector<std::string> warnings;
    if (o.method == kMethodAuto || o.method == 14 || o.method == 15) return warnings;
    for (std::string_view name : given_field_adaptive_options(o))
        warnings.push_back("warning: " + std::string(name) + " has no effect with method " +
                           method_text(o.method) + ": only methods 14 and 15 use it");
    return warnings;
}

std::string usage_text() {
    return "usage: quarv-convert [--method M] [--field-threshold N] [--frame-threshold N]\n"
           "                     [--display-mode D] [--format y4m|yuy2|uyvy] [--quiet]\n"
           "                     INPUT OUTPUT\n"
           "       quarv-convert --list-methods | --help | --version\n"
           "\n"
           "Converts a YUV4MPEG2 stream of 8-bit 4:2:0 frames (C420, C420jpeg, C420mpeg2)\n"
           "to 4:2:2, upsampling the chroma vertically by one of sixteen methods.\n"
           "INPUT and OUTPUT are paths, or - for standard input and output.\n"
           "\n"
           "  --method M           auto (default), or a method index 0..15 or name, e.g.\n"
           "                       p_4samples (see --list-methods). auto takes each frame's\n"
           "                       interlacing from the stream:" +
           auto_table_text() +
           "\n"
           "  --field-threshold N  field-difference threshold 0..255 (default 32)\n"
           "  --frame-threshold N  frame-difference threshold 0..255 (default 32)\n"
           "  --display-mode D     0..3 or hide, both, frame-diff, field-diff (default hide);\n"
           "                       methods 14 and 15 mark their detections in the picture\n"
           "  --format F           y4m: YUV4MPEG2 C422 (default, unless OUTPUT ends in .yuy2\n"
           "                       or .uyvy); yuy2, uyvy: raw packed YUY2 (Y0 U Y1 V) or\n"
           "                       UYVY (U Y0 V Y1), 2 x width x height bytes per frame\n"
           "  --quiet, -q          no progress and no summary line on standard error\n"
           "  --list-methods       list the methods: index, name, page column, label\n"
           "\n"
           "Exit status: 0 done, 1 bad input or an input/output error, 2 bad command line.\n";
}

std::string method_list_text() {
    std::string text;
    char line[128];
    for (int i = 0; i < kMethodCount; ++i) {
        const MethodDescription& m = kMethodDescriptions[i];
        std::snprintf(line, sizeof line, "%2d  %-17s %-12s %s\n", i, m.name, m.column, m.label);
        text += line;
    }
    return text;
}

}  // namespace quarv::cli
