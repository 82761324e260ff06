#include "cli/options.h"

#include <cstdio>
#include <iterator>

#include "cli/auto_method.h"
#include "engine/method_table.h"

namespace quarv::cli {

ConverterSettings default_settings() {
    ConverterSettings s;
    for (const SettingsFieldRule& rule : kSettingsFieldRules)
        field_of(s, rule.field) = rule.default_value;
    return s;
}

namespace {

// By Interlace value: the option's spelling and the header letter it stands for.
constexpr const char* kInterlaceNames[] = {"auto", "tff", "bff", "progressive"};
constexpr char kInterlaceLetters[] = {0, 't', 'b', 'p'};

}  // namespace

char interlacing_letter(Interlace interlace) {
    return kInterlaceLetters[int(interlace)];
}

const char* interlace_name(Interlace interlace) {
    return kInterlaceNames[int(interlace)];
}

std::optional<uint32_t> explicit_method(const Options& o) {
    if (o.method_auto) return std::nullopt;
    return o.settings.method;
}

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
    for (int k = 0; k < kFrameKindCount; ++k) {
        const FrameKind kind = FrameKind(k);
        text += std::string(k ? ",\n                       " : "\n                       ") +
                frame_kind_name(kind) + " " + method_text(auto_method(kind));
    }
    return text;
}

std::string quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// "0..255": a field's range from its rule.
std::string range_text(SettingsField field) {
    return "0.." + std::to_string(rule_of(field).max);
}

bool parse_threshold(std::string_view option, SettingsField field, std::string_view text,
                     ConverterSettings& settings, std::string& error) {
    bool out_of_range = false;
    if (parse_bounded(text, rule_of(field).max, field_of(settings, field), out_of_range))
        return true;
    error = std::string(option) + ": " + quoted(text) +
            (out_of_range ? " is out of range " : " is not a number ") + range_text(field);
    return false;
}

bool parse_method(std::string_view text, Options& o, std::string& error) {
    if (text == "auto") {
        o.method_auto = true;
        return true;
    }
    o.method_auto = false;
    bool out_of_range = false;
    const SettingsField field = SettingsField::method;
    if (parse_bounded(text, rule_of(field).max, o.settings.method, out_of_range)) return true;
    if (out_of_range) {
        error = "--method: " + quoted(text) + " is out of range " + range_text(field);
        return false;
    }
    const int found = find_method(text);
    if (found >= 0) {
        o.settings.method = uint32_t(found);
        return true;
    }
    error =
        "--method: " + quoted(text) + " is not auto or a method index or name (see --list-methods)";
    return false;
}

// The modes' names, "hide, both, frame-diff or field-diff".
std::string display_mode_names_text() {
    std::string text;
    for (int i = 0; i < kDisplayModeCount; ++i)
        text += std::string(i == 0                      ? ""
                            : i + 1 < kDisplayModeCount ? ", "
                                                        : " or ") +
                kDisplayModeNames[i];
    return text;
}

bool parse_display_mode(std::string_view text, ConverterSettings& settings, std::string& error) {
    bool out_of_range = false;
    const SettingsField field = SettingsField::display_mode;
    if (parse_bounded(text, rule_of(field).max, settings.display_mode, out_of_range)) return true;
    for (uint32_t i = 0; i < uint32_t(kDisplayModeCount); ++i) {
        if (text == kDisplayModeNames[i]) {
            settings.display_mode = i;
            return true;
        }
    }
    error = "--display-mode: " + quoted(text) +
            (out_of_range ? " is out of range " + range_text(field)
                          : " is not " + range_text(field) + ", " + display_mode_names_text());
    return false;
}

bool parse_interlace(std::string_view text, Interlace& interlace, std::string& error) {
    for (int i = 0; i < int(std::size(kInterlaceNames)); ++i) {
        if (text == kInterlaceNames[i]) {
            interlace = Interlace(i);
            return true;
        }
    }
    error = "--interlace: " + quoted(text) + " is not auto, tff, bff or progressive";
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
                           name == "--interlace" || name == "--format";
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
            ok = parse_method(value, o, error);
            o.given.method = true;
        } else if (name == "--field-threshold") {
            ok = parse_threshold(name, SettingsField::field_threshold, value, o.settings, error);
            o.given.field_threshold = true;
        } else if (name == "--frame-threshold") {
            ok = parse_threshold(name, SettingsField::frame_threshold, value, o.settings, error);
            o.given.frame_threshold = true;
        } else if (name == "--display-mode") {
            ok = parse_display_mode(value, o.settings, error);
            o.given.display_mode = true;
        } else if (name == "--interlace") {
            ok = parse_interlace(value, o.interlace, error);
            o.given.interlace = true;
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
    if (!is_method(method)) return std::to_string(method);
    return std::to_string(method) + " (" + method_description(method).name + ")";
}

std::string detection_methods_text(std::string_view last) {
    std::vector<std::string> indices;
    for (uint32_t m = 0; m < uint32_t(kMethodCount); ++m)
        if (method_description(m).reads_detection_settings()) indices.push_back(std::to_string(m));
    std::string text;
    for (std::size_t i = 0; i < indices.size(); ++i)
        text += (i == 0                   ? ""
                 : i + 1 < indices.size() ? ", "
                                          : " " + std::string(last) + " ") +
                indices[i];
    return text;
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
    const std::optional<uint32_t> method = explicit_method(o);
    if (!method || method_description(*method).reads_detection_settings()) return warnings;
    for (std::string_view name : given_field_adaptive_options(o))
        warnings.push_back("warning: " + std::string(name) + " has no effect with method " +
                           method_text(*method) + ": only methods " +
                           detection_methods_text("and") + " use it");
    return warnings;
}

std::string usage_text() {
    const std::string methods = "0.." + std::to_string(kMethodCount - 1);
    const std::string threshold = range_text(SettingsField::field_threshold);
    const auto default_of = [](SettingsField field) {
        return std::to_string(rule_of(field).default_value);
    };
    return "usage: quarv-convert [--method M] [--field-threshold N] [--frame-threshold N]\n"
           "                     [--display-mode D] [--interlace I] [--format y4m|yuy2|uyvy]\n"
           "                     [--quiet] INPUT OUTPUT\n"
           "       quarv-convert --list-methods | --help | --version\n"
           "\n"
           "Converts a YUV4MPEG2 stream of 8-bit 4:2:0 frames (C420, C420jpeg, C420mpeg2)\n"
           "to 4:2:2, upsampling the chroma vertically by one of " +
           std::to_string(kMethodCount) +
           " methods.\n"
           "INPUT and OUTPUT are paths, or - for standard input and output.\n"
           "\n"
           "  --method M           auto (default), or a method index " +
           methods +
           " or name, e.g.\n"
           "                       p_4samples (see --list-methods). auto takes each frame's\n"
           "                       interlacing from the stream:" +
           auto_table_text() +
           "\n"
           "  --field-threshold N  field-difference threshold " +
           threshold + " (default " + default_of(SettingsField::field_threshold) +
           ")\n"
           "  --frame-threshold N  frame-difference threshold " +
           range_text(SettingsField::frame_threshold) + " (default " +
           default_of(SettingsField::frame_threshold) +
           ")\n"
           "  --display-mode D     " +
           range_text(SettingsField::display_mode) + " or " + display_mode_names_text() +
           "\n"
           "                       (default " +
           kDisplayModeNames[rule_of(SettingsField::display_mode).default_value] + "); methods " +
           detection_methods_text("and") +
           " mark\n"
           "                       their detections in the picture\n"
           "  --interlace I        auto (default): the interlacing the stream states, in its\n"
           "                       header and each frame's I tag; tff, bff, progressive: so\n"
           "                       for every frame, for auto's choice and the output header\n"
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
        const MethodDescription& m = method_description(uint32_t(i));
        std::snprintf(line, sizeof line, "%2d  %-17s %-12s %s\n", i, m.name, m.column, m.label);
        text += line;
    }
    return text;
}

}  // namespace quarv::cli
