#include "cli/options.h"

#include <cstdio>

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
    error = "--method: " + quoted(text) + " is not a method index or name (see --list-methods)";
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
    error = "--format: " + quoted(text) + " is not y4m or yuy2";
    return false;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string_view>& args) {
    CommandLine result;
    Options& o = result.options;
    std::vector<std::string_view> positional;
    bool list = false, help = false, version = false, options_done = false;

    auto fail = [&](std::string message) {
        result.command = Command::usage_error;
        result.error = std::move(message);
        return result;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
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
        if (has_value && (name == "--list-methods" || name == "--help" || name == "--version"))
            return fail(std::string(name) + " takes no value");
        const bool known = name == "--method" || name == "--field-threshold" ||
                           name == "--frame-threshold" || name == "--display-mode" ||
                           name == "--format";
        if (!known) return fail("unknown option " + quoted(name) + " (see --help)");
        if (!has_value) {
            if (i + 1 >= args.size()) return fail(std::string(name) + " needs a value");
            value = args[++i];
        }

        std::string error;
        bool ok = false;
        if (name == "--method")
            ok = parse_method(value, o.method, error);
        else if (name == "--field-threshold")
            ok = parse_threshold(name, value, o.field_threshold, error);
        else if (name == "--frame-threshold")
            ok = parse_threshold(name, value, o.frame_threshold, error);
        else if (name == "--display-mode")
            ok = parse_display_mode(value, o.display_mode, error);
        else
            ok = parse_format(value, o.format, error);
        if (!ok) return fail(error);
    }

    if (help) {
        result.command = Command::help;
        return result;
    }
    if (version) {
        result.command = Command::version;
        return result;
    }
    if (list) {
        result.command = Command::list_methods;
        return result;
    }
    if (positional.empty()) return fail("missing INPUT and OUTPUT (see --help)");
    if (positional.size() == 1) return fail("missing OUTPUT after " + quoted(positional[0]));
    if (positional.size() > 2)
        return fail("unexpected argument " + quoted(positional[2]) +
                    ": only INPUT and OUTPUT are taken");
    o.input = std::string(positional[0]);
    o.output = std::string(positional[1]);
    result.command = Command::convert;
    return result;
}

std::string usage_text() {
    return "usage: quarv-convert [--method M] [--field-threshold N] [--frame-threshold N]\n"
           "                     [--display-mode D] [--format y4m|yuy2] INPUT OUTPUT\n"
           "       quarv-convert --list-methods | --help | --version\n"
           "\n"
           "Converts a YUV4MPEG2 stream of 8-bit 4:2:0 frames (C420, C420jpeg, C420mpeg2,\n"
           "C420paldv) to 4:2:2, upsampling the chroma vertically by one of sixteen methods.\n"
           "INPUT and OUTPUT are paths, or - for standard input and output.\n"
           "\n"
           "  --method M           method index 0..15 or name, e.g. p_4samples (default 0);\n"
           "                       see --list-methods\n"
           "  --field-threshold N  field-difference threshold 0..255 (default 32)\n"
           "  --frame-threshold N  frame-difference threshold 0..255 (default 32)\n"
           "  --display-mode D     0..3 or hide, both, frame-diff, field-diff (default hide);\n"
           "                       methods 14 and 15 mark their detections in the picture\n"
           "  --format y4m|yuy2    y4m: YUV4MPEG2 C422 (default); yuy2: raw packed YUY2,\n"
           "                       2 x width x height bytes per frame\n"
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
