#include "cli/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "engine/method_table.h"

namespace quarv::cli {
namespace {

CommandLine parse(std::initializer_list<const char*> args) {
    std::vector<std::string_view> v(args.begin(), args.end());
    return parse_command_line(v);
}

TEST(CommandLine, DefaultsAreMethodAutoThresholds32HideY4m) {
    const CommandLine line = parse({"in.y4m", "out.y4m"});
    ASSERT_EQ(line.command, Command::convert) << line.error;
    EXPECT_EQ(explicit_method(line.options), std::nullopt);
    EXPECT_FALSE(line.options.quiet);
    EXPECT_EQ(line.options.settings.field_threshold, 32u);
    EXPECT_EQ(line.options.settings.frame_threshold, 32u);
    EXPECT_EQ(line.options.settings.display_mode, 0u);
    EXPECT_EQ(line.options.format, OutputFormat::y4m);
    EXPECT_EQ(line.options.input, "in.y4m");
    EXPECT_EQ(line.options.output, "out.y4m");
}

struct Good {
    std::vector<const char*> args;
    std::optional<uint32_t> method;  // none: auto
    uint32_t field_threshold, frame_threshold, display_mode;
    OutputFormat format;
    const char* input;
    const char* output;
};

void print_args(const std::vector<const char*>& args, std::ostream* os) {
    for (const char* a : args) *os << '[' << a << ']';
}
void PrintTo(const Good& c, std::ostream* os) {
    print_args(c.args, os);
}

class CommandLineAccepted : public testing::TestWithParam<Good> {};

TEST_P(CommandLineAccepted, ValuesAreTaken) {
    const Good& c = GetParam();
    const CommandLine line = parse_command_line({c.args.begin(), c.args.end()});
    ASSERT_EQ(line.command, Command::convert) << line.error;
    EXPECT_EQ(explicit_method(line.options), c.method);
    EXPECT_EQ(line.options.settings.field_threshold, c.field_threshold);
    EXPECT_EQ(line.options.settings.frame_threshold, c.frame_threshold);
    EXPECT_EQ(line.options.settings.display_mode, c.display_mode);
    EXPECT_EQ(line.options.format, c.format);
    EXPECT_EQ(line.options.input, c.input);
    EXPECT_EQ(line.options.output, c.output);
}

constexpr auto y4m = OutputFormat::y4m;
constexpr std::nullopt_t aut = std::nullopt;
constexpr auto yuy2 = OutputFormat::yuy2;
constexpr auto uyvy = OutputFormat::uyvy;

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineAccepted,
    testing::Values(
        Good{{"--method", "15", "-", "-"}, 15, 32, 32, 0, y4m, "-", "-"},
        Good{{"--method", "p_4samples", "a", "b"}, 2, 32, 32, 0, y4m, "a", "b"},
        Good{{"--method", "i_2s_f_adapt_alt", "a", "b"}, 15, 32, 32, 0, y4m, "a", "b"},
        Good{{"--method", "convert_i_2s_luma", "a", "b"}, 12, 32, 32, 0, y4m, "a", "b"},
        Good{{"--method=4", "a", "b"}, 4, 32, 32, 0, y4m, "a", "b"},
        Good{{"--field-threshold", "0", "--frame-threshold", "255", "a", "b"},
             aut,
             0,
             255,
             0,
             y4m,
             "a",
             "b"},
        Good{{"--field-threshold=007", "a", "b"}, aut, 7, 32, 0, y4m, "a", "b"},
        Good{{"--display-mode", "3", "a", "b"}, aut, 32, 32, 3, y4m, "a", "b"},
        Good{{"--display-mode", "hide", "a", "b"}, aut, 32, 32, 0, y4m, "a", "b"},
        Good{{"--display-mode", "both", "a", "b"}, aut, 32, 32, 1, y4m, "a", "b"},
        Good{{"--display-mode", "frame-diff", "a", "b"}, aut, 32, 32, 2, y4m, "a", "b"},
        Good{{"--display-mode=field-diff", "a", "b"}, aut, 32, 32, 3, y4m, "a", "b"},
        Good{{"--format", "yuy2", "a", "b"}, aut, 32, 32, 0, yuy2, "a", "b"},
        Good{{"--format", "y4m", "a", "b"}, aut, 32, 32, 0, y4m, "a", "b"},
        Good{{"--method", "auto", "a", "b"}, aut, 32, 32, 0, y4m, "a", "b"},
        Good{{"--method", "3", "--method", "auto", "a", "b"}, aut, 32, 32, 0, y4m, "a", "b"},
        // The format from OUTPUT's name, unless --format says otherwise.
        Good{{"a", "b.yuy2"}, aut, 32, 32, 0, yuy2, "a", "b.yuy2"},
        Good{{"a", "B.YUY2"}, aut, 32, 32, 0, yuy2, "a", "B.YUY2"},
        Good{{"a", "yuy2"}, aut, 32, 32, 0, y4m, "a", "yuy2"},
        Good{{"--format", "y4m", "a", "b.yuy2"}, aut, 32, 32, 0, y4m, "a", "b.yuy2"},
        Good{{"--format", "uyvy", "a", "b"}, aut, 32, 32, 0, uyvy, "a", "b"},
        Good{{"a", "b.uyvy"}, aut, 32, 32, 0, uyvy, "a", "b.uyvy"},
        Good{{"a", "b.UyVy"}, aut, 32, 32, 0, uyvy, "a", "b.UyVy"},
        Good{{"a", "uyvy"}, aut, 32, 32, 0, y4m, "a", "uyvy"},
        Good{{"--format=yuy2", "a", "b.uyvy"}, aut, 32, 32, 0, yuy2, "a", "b.uyvy"},
        // Options after the paths; the last of a repeated option counts.
        Good{{"a", "b", "--method", "1", "--method", "3"}, 3, 32, 32, 0, y4m, "a", "b"},
        // "--" lets a file name begin with '-'.
        Good{{"--method", "5", "--", "-in.y4m", "--out"}, 5, 32, 32, 0, y4m, "-in.y4m", "--out"}));

struct Bad {
    std::vector<const char*> args;
    std::string message;
};

void PrintTo(const Bad& c, std::ostream* os) {
    print_args(c.args, os);
}

class CommandLineRejected : public testing::TestWithParam<Bad> {};

// The first number past the method list.
const std::string kPastTheLastMethod = std::to_string(kMethodCount);
const std::string kMethodRange = "0.." + std::to_string(kMethodCount - 1);

TEST_P(CommandLineRejected, MessageNamesTheProblem) {
    const Bad& c = GetParam();
    const CommandLine line = parse_command_line({c.args.begin(), c.args.end()});
    EXPECT_EQ(line.command, Command::usage_error);
    EXPECT_EQ(line.error, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineRejected,
    testing::Values(
        Bad{{}, "missing INPUT and OUTPUT (see --help)"},
        Bad{{"in.y4m"}, "missing OUTPUT after 'in.y4m'"},
        Bad{{"a", "b", "c"}, "unexpected argument 'c': only INPUT and OUTPUT are taken"},
        Bad{{"--metod", "1", "a", "b"}, "unknown option '--metod' (see --help)"},
        Bad{{"-m", "1", "a", "b"}, "unknown option '-m' (see --help)"},
        Bad{{"--list-methods=1"}, "--list-methods takes no value"},
        Bad{{"--quiet=yes", "a", "b"}, "--quiet takes no value"},
        Bad{{"a", "b", "--method"}, "--method needs a value"},
        Bad{{"a", "b", "--format"}, "--format needs a value"},
        Bad{{"--method", kPastTheLastMethod.c_str(), "a", "b"},
            "--method: '" + kPastTheLastMethod + "' is out of range " + kMethodRange},
        Bad{{"--method", "4294967296", "a", "b"},
            "--method: '4294967296' is out of range " + kMethodRange},
        Bad{{"--method", "-1", "a", "b"},
            "--method: '-1' is not auto or a method index or name (see --list-methods)"},
        Bad{{"--method", "2samples", "a", "b"},
            "--method: '2samples' is not auto or a method index or name (see --list-methods)"},
        Bad{{"--method=", "a", "b"},
            "--method: '' is not auto or a method index or name (see --list-methods)"},
        Bad{{"--field-threshold", "256", "a", "b"},
            "--field-threshold: '256' is out of range 0..255"},
        Bad{{"--frame-threshold", "99999999999", "a", "b"},
            "--frame-threshold: '99999999999' is out of range 0..255"},
        Bad{{"--frame-threshold", "-1", "a", "b"},
            "--frame-threshold: '-1' is not a number 0..255"},
        Bad{{"--field-threshold", "3x", "a", "b"},
            "--field-threshold: '3x' is not a number 0..255"},
        Bad{{"--field-threshold", " 3", "a", "b"},
            "--field-threshold: ' 3' is not a number 0..255"},
        Bad{{"--display-mode", "4", "a", "b"}, "--display-mode: '4' is out of range 0..3"},
        Bad{{"--display-mode", "frame diff", "a", "b"},
            "--display-mode: 'frame diff' is not 0..3, hide, both, frame-diff or field-diff"},
        Bad{{"--format", "yuyv", "a", "b"}, "--format: 'yuyv' is not y4m, yuy2 or uyvy"},
        Bad{{"--format", "Y4M", "a", "b"}, "--format: 'Y4M' is not y4m, yuy2 or uyvy"}));

TEST(CommandLine, InterlaceTakesAutoTffBffOrProgressive) {
    const struct {
        const char* value;
        std::optional<Interlace> interlace;  // none: refused
    } cases[] = {
        {"auto", Interlace::stream}, {"tff", Interlace::tff},
        {"bff", Interlace::bff},     {"progressive", Interlace::progressive},
        {"TFF", std::nullopt},       {"t", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse({"--interlace", c.value, "a", "b"});
        if (c.interlace) {
            ASSERT_EQ(line.command, Command::convert) << line.error;
            EXPECT_EQ(line.options.interlace, *c.interlace) << c.value;
            EXPECT_TRUE(line.options.given.interlace);
        } else {
            EXPECT_EQ(line.command, Command::usage_error);
            EXPECT_EQ(line.error, "--interlace: '" + std::string(c.value) +
                                      "' is not auto, tff, bff or progressive");
        }
    }
    EXPECT_EQ(parse({"a", "b"}).options.interlace, Interlace::stream);
    EXPECT_EQ(parse({"a", "b", "--interlace"}).error, "--interlace needs a value");
}

TEST(CommandLine, ListHelpAndVersionNeedNoPaths) {
    EXPECT_EQ(parse({"--list-methods"}).command, Command::list_methods);
    EXPECT_EQ(parse({"--help"}).command, Command::help);
    EXPECT_EQ(parse({"-h", "a", "b"}).command, Command::help);
    EXPECT_EQ(parse({"--version"}).command, Command::version);
    // A bad option is still reported.
    EXPECT_EQ(parse({"--list-methods", "--method", "99"}).command, Command::usage_error);
}

// Thresholds and display mode mean something to the field-adaptive methods only.
TEST(CommandLine, WarnsOfOptionsTheMethodDoesNotRead) {
    const std::string only = ": only methods " + detection_methods_text("and") + " use it";
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {{"--method", "3", "--field-threshold", "9", "--display-mode", "both", "a", "b"},
         {"warning: --field-threshold has no effect with method 3 (p_6samples)" + only,
          "warning: --display-mode has no effect with method 3 (p_6samples)" + only}},
        {{"--method", "0", "--frame-threshold=1", "a", "b"},
         {"warning: --frame-threshold has no effect with method 0 (p_1sample)" + only}},
        {{"--method", "0", "--format", "yuy2", "a", "b"}, {}},
        {{"--method", "i_2s_f_adapt", "--field-threshold", "9", "a", "b"}, {}},
        {{"--method", "i_2s_f_adapt_alt", "--display-mode", "3", "a", "b"}, {}},
        // auto: known only after the stream (auto_unused_option_warnings).
        {{"--field-threshold", "9", "a", "b"}, {}},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse_command_line({c.args.begin(), c.args.end()});
        ASSERT_EQ(line.command, Command::convert) << line.error;
        EXPECT_EQ(unused_option_warnings(line.options), c.warnings) << c.args[1];
    }
}

// The field-adaptive methods, as the messages name them.
TEST(CommandLine, DetectionMethodsAreTheFieldAdaptiveOnes) {
    std::vector<std::string> listed;
    for (uint32_t m = 0; m < uint32_t(kMethodCount); ++m)
        if (method_description(m).family == MethodFamily::field_adaptive)
            listed.push_back(std::to_string(m));
    ASSERT_GE(listed.size(), 2u);
    const std::string last = listed.back();
    listed.pop_back();
    std::string expected;
    for (const std::string& m : listed) expected += (expected.empty() ? "" : ", ") + m;
    EXPECT_EQ(detection_methods_text("or"), expected + " or " + last);
}

// quarv-play's options beside the shared ones.
TEST(CommandLine, ToolOptionsAreCollectedInOrder) {
    const std::vector<ToolOption> tool = {{"--module", true}, {"--page", false}};
    const CommandLine line = parse_arguments(
        {"--page", "--module=q.ax", "--method", "i_4samples", "--module", "r.ax", "x"}, tool);
    ASSERT_EQ(line.command, Command::convert) << line.error;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"--page", ""}, {"--module", "q.ax"}, {"--module", "r.ax"}};
    EXPECT_EQ(line.tool_options, expected);
    EXPECT_EQ(explicit_method(line.options), 8u);
    EXPECT_TRUE(line.options.given.method);
    EXPECT_FALSE(line.options.given.field_threshold);
    EXPECT_EQ(line.positional, std::vector<std::string>{"x"});
    EXPECT_EQ(parse_arguments({"--page=1"}, tool).error, "--page takes no value");
    EXPECT_EQ(parse_arguments({"--module"}, tool).error, "--module needs a value");
    EXPECT_EQ(parse_arguments({"--module", "m"}).error, "unknown option '--module' (see --help)");
}

TEST(MethodList, EachLineHoldsIndexNamePageColumnAndLabel) {
    std::istringstream text(method_list_text());
    std::string line;
    int index = 0;
    while (std::getline(text, line)) {
        ASSERT_LT(index, kMethodCount);
        std::istringstream fields(line);
        int shown = -1;
        std::string name, column, label;
        fields >> shown >> name >> column >> label;
        EXPECT_EQ(shown, index);
        EXPECT_EQ(name, kMethodDescriptions[index].name);
        EXPECT_EQ(column, kMethodDescriptions[index].column);
        EXPECT_EQ(label, kMethodDescriptions[index].label);
        // Every listed name is accepted back by --method.
        const CommandLine back = parse({"--method", name.c_str(), "a", "b"});
        EXPECT_EQ(explicit_method(back.options), uint32_t(index)) << name;
        ++index;
    }
    EXPECT_EQ(index, kMethodCount);
    EXPECT_EQ(method_list_text().substr(0, 43), " 0  p_1sample         Progressive  1sample\n");
}

}  // namespace
}  // namespace quarv::cli
