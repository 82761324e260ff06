// quarv-convert between two real ffmpeg runs: ffmpeg writes the YUV4MPEG2
// input, the converter converts it, and ffmpeg reads both output formats back
// (YUV4MPEG2 C422, and raw YUY2 as yuyv422) into planar yuv422p for checking.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "engine/method_table.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ffmpeg writes the 4:2:0 siting in every header (XYSCSS=420JPEG), which the
// 4:2:2 output leaves out, warning once per run.
const std::string kSiting =
    "quarv-convert: warning: XYSCSS=420JPEG left out of the output: it names the 4:2:0 chroma "
    "siting, untrue of the 4:2:2 output\n";

const std::string kConvert = QUARV_CONVERT;
const std::string kFfmpeg = QUARV_FFMPEG;
const std::string kFfprobe = QUARV_FFPROBE;

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string read_text(const fs::path& path) {
    const Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string q(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Runs a shell command line; its exit status, or -1 when it did not exit.
int sh(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Size {
    int width, height;
};

// A raw planar stream split into frames and planes.
struct Planes {
    std::vector<Bytes> y, u, v;
};

// chroma_rows: the rows of each chroma plane (height for 4:2:2, height / 2 for 4:2:0).
Planes split_planes(const Bytes& raw, Size s, int chroma_rows) {
    const std::size_t luma = std::size_t(s.width) * s.height;
    const std::size_t chroma = std::size_t(s.width / 2) * chroma_rows;
    Planes p;
    for (std::size_t at = 0; at + luma + 2 * chroma <= raw.size(); at += luma + 2 * chroma) {
        const auto frame = raw.begin() + std::ptrdiff_t(at);
        p.y.emplace_back(frame, frame + std::ptrdiff_t(luma));
        p.u.emplace_back(frame + std::ptrdiff_t(luma), frame + std::ptrdiff_t(luma + chroma));
        p.v.emplace_back(frame + std::ptrdiff_t(luma + chroma),
                         frame + std::ptrdiff_t(luma + 2 * chroma));
    }
    return p;
}
Planes split422(const Bytes& raw, Size s) {
    return split_planes(raw, s, s.height);
}
Planes split420(const Bytes& raw, Size s) {
    return split_planes(raw, s, s.height / 2);
}

// Each chroma line of a 4:2:0 plane twice: 4:2:2 by line doubling.
Bytes line_doubled(const Bytes& plane420, Size s) {
    const std::size_t cw = std::size_t(s.width) / 2;
    Bytes out;
    for (int row = 0; row < s.height; ++row) {
        const auto line = plane420.begin() + std::ptrdiff_t((row / 2) * cw);
        out.insert(out.end(), line, line + std::ptrdiff_t(cw));
    }
    return out;
}

class CliWithFfmpeg : public testing::Test {
  protected:
    void SetUp() override {
        if (kFfmpeg.empty() || kFfprobe.empty()) GTEST_SKIP() << "ffmpeg is not installed";
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        dir_ =
            fs::path(testing::TempDir()) / ("quarv_cli_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
    }

    fs::path path(const std::string& name) const { return dir_ / name; }

    // ffmpeg's test picture as YUV4MPEG2 (in.y4m) and as raw yuv420p (in.yuv).
    void make_clip(Size s, int frames, const std::string& extra = "") {
        const std::string source = ffmpeg() +
                                   " -f lavfi -i testsrc2=size=" + std::to_string(s.width) + "x" +
                                   std::to_string(s.height) + ":rate=25 -frames:v " +
                                   std::to_string(frames) + " " + extra + " -pix_fmt yuv420p";
        ASSERT_EQ(sh(source + " -f yuv4mpegpipe " + q(path("in.y4m"))), 0);
        ASSERT_EQ(sh(ffmpeg() + " -i " + q(path("in.y4m")) + " -f rawvideo -pix_fmt yuv420p " +
                     q(path("in.yuv"))),
                  0);
    }

    // quarv-convert with arguments; standard error goes to stderr.txt.
    int convert(const std::string& args) {
        return sh(q(kConvert) + " " + args + " 2>" + q(path("stderr.txt")));
    }
    std::string stderr_text() const { return read_text(path("stderr.txt")); }

    // What ffmpeg reads back from our output, as raw yuv422p.
    Bytes read_back_y4m(const fs::path& file) {
        const fs::path raw = path("back_y4m.yuv");
        EXPECT_EQ(sh(ffmpeg() + " -f yuv4mpegpipe -i " + q(file) +
                     " -f rawvideo -pix_fmt yuv422p " + q(raw)),
                  0);
        return read_file(raw);
    }
    Bytes read_back_yuy2(const fs::path& file, Size s) { return read_back_raw(file, s, "yuyv422"); }
    // Raw packed frames of ffmpeg's pixel format pix_fmt (yuyv422, uyvy422).
    Bytes read_back_raw(const fs::path& file, Size s, const std::string& pix_fmt) {
        const fs::path raw = path("back_raw.yuv");
        EXPECT_EQ(sh(ffmpeg() + " -f rawvideo -pix_fmt " + pix_fmt + " -s " +
                     std::to_string(s.width) + "x" + std::to_string(s.height) + " -i " + q(file) +
                     " -f rawvideo -pix_fmt yuv422p " + q(raw)),
                  0);
        return read_file(raw);
    }

    static std::string ffmpeg() { return q(kFfmpeg) + " -nostdin -hide_banner -v error -y"; }

    fs::path dir_;
};

// --- Every method, both output formats: luma comes back unchanged ---------

struct MethodAndSize {
    int method;
    Size size;
};

void PrintTo(const MethodAndSize& c, std::ostream* os) {
    *os << "method " << c.method << ", " << c.size.width << "x" << c.size.height;
}

class EveryMethod : public CliWithFfmpeg, public testing::WithParamInterface<MethodAndSize> {};

TEST_P(EveryMethod, FfmpegReadsBackTheInputLumaFromBothFormats) {
    const Size s = GetParam().size;
    const std::string method = " --method " + std::to_string(GetParam().method) + " ";
    make_clip(s, 5);
    ASSERT_EQ(convert(method + q(path("in.y4m")) + " " + q(path("out.y4m"))), 0) << stderr_text();
    // One line when standard error is not a terminal, after the warning.
    EXPECT_EQ(stderr_text(), kSiting + "quarv-convert: 5 frames with method " +
                                 quarv::cli::method_text(uint32_t(GetParam().method)) +
                                 "; interlacing from the stream: Ip\n");
    ASSERT_EQ(convert(method + "--format yuy2 " + q(path("in.y4m")) + " " + q(path("out.yuy2"))), 0)
        << stderr_text();

    const Planes in = split420(read_file(path("in.yuv")), s);
    ASSERT_EQ(in.y.size(), 5u);
    EXPECT_EQ(fs::file_size(path("out.yuy2")), 5u * 2 * s.width * s.height);
    const Bytes from_y4m = read_back_y4m(path("out.y4m"));
    const Bytes from_yuy2 = read_back_yuy2(path("out.yuy2"), s);
    const Planes back = split422(from_y4m, s);
    ASSERT_EQ(back.y.size(), 5u);
    for (std::size_t f = 0; f < 5; ++f) EXPECT_EQ(back.y[f], in.y[f]) << "frame " << f + 1;
    // Both formats carry the same conversion.
    EXPECT_EQ(from_y4m, from_yuy2);
}

std::vector<MethodAndSize> every_method() {
    std::vector<MethodAndSize> cases;
    for (Size s : {Size{64, 48}, Size{66, 50}}) {
        for (int m = 0; m < quarv::kMethodCount; ++m) cases.push_back({m, s});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cli, EveryMethod, testing::ValuesIn(every_method()),
                         [](const testing::TestParamInfo<MethodAndSize>& info) {
                             return "method" + std::to_string(info.param.method) + "_" +
                                    std::to_string(info.param.size.width) + "x" +
                                    std::to_string(info.param.size.height);
                         });

// --- Chroma of method 0, header fields, pipes -----------------------------

TEST_F(CliWithFfmpeg, MethodZeroChromaIsTheInputChromaLineDoubled) {
    const Size s{64, 48};
    make_clip(s, 3);
    ASSERT_EQ(convert("--method 0 " + q(path("in.y4m")) + " " + q(path("out.y4m"))), 0)
        << stderr_text();
    ASSERT_EQ(convert("--method p_1sample --format yuy2 " + q(path("in.y4m")) + " " +
                      q(path("out.yuy2"))),
              0)
        << stderr_text();
    const Planes in = split420(read_file(path("in.yuv")), s);
    for (const Bytes& raw : {read_back_y4m(path("out.y4m")), read_back_yuy2(path("out.yuy2"), s)}) {
        const Planes back = split422(raw, s);
        ASSERT_EQ(back.u.size(), 3u);
        for (std::size_t f = 0; f < 3; ++f) {
            EXPECT_EQ(back.u[f], line_doubled(in.u[f], s)) << "frame " << f + 1;
            EXPECT_EQ(back.v[f], line_doubled(in.v[f], s)) << "frame " << f + 1;
        }
    }
}

TEST_F(CliWithFfmpeg, OutputKeepsRateInterlacingAndAspect) {
    ASSERT_EQ(sh(ffmpeg() +
                 " -f lavfi -i testsrc2=size=64x48:rate=30000/1001 -frames:v 2 "
                 "-vf setfield=tff,setsar=16/15 -pix_fmt yuv420p -f yuv4mpegpipe " +
                 q(path("in.y4m"))),
              0);
    ASSERT_EQ(convert("--method 8 " + q(path("in.y4m")) + " " + q(path("out.y4m"))), 0)
        << stderr_text();
    ASSERT_EQ(sh(q(kFfprobe) +
                 " -v error -show_entries "
                 "stream=width,height,pix_fmt,r_frame_rate,sample_aspect_ratio,field_order "
                 "-of default=noprint_wrappers=1 " +
                 q(path("out.y4m")) + " >" + q(path("probe.txt"))),
              0);
    EXPECT_EQ(read_text(path("probe.txt")),
              "width=64\nheight=48\nsample_aspect_ratio=16:15\npix_fmt=yuv422p\nfield_order=tt\n"
              "r_frame_rate=30000/1001\n");
}

// "-" in and out: the converter between two ffmpeg processes gives what it
// gives on files, for the stream methods too.
TEST_F(CliWithFfmpeg, PipesInAndOut) {
    const Size s{64, 48};
    make_clip(s, 8);
    const std::string source = ffmpeg() + " -i " + q(path("in.y4m")) + " -f yuv4mpegpipe - | ";
    for (const char* method : {"0", "i_2s_f_adapt", "15"}) {
        SCOPED_TRACE(std::string("method ") + method);
        const std::string m = std::string(" --quiet --method ") + method + " ";
        ASSERT_EQ(convert(m + q(path("in.y4m")) + " " + q(path("out.y4m"))), 0) << stderr_text();
        ASSERT_EQ(
            sh(source + q(kConvert) + m + "- - 2>" + q(path("stderr.txt")) + " | " + ffmpeg() +
               " -f yuv4mpegpipe -i - -f rawvideo -pix_fmt yuv422p " + q(path("piped.yuv"))),
            0);
        EXPECT_EQ(stderr_text(), kSiting);
        const Bytes from_files = read_back_y4m(path("out.y4m"));
        ASSERT_EQ(from_files.size(), 8u * 2 * 64 * 48);
        EXPECT_EQ(read_file(path("piped.yuv")), from_files);

        ASSERT_EQ(sh(source + q(kConvert) + m + "--format yuy2 - - | " + ffmpeg() +
                     " -f rawvideo -pix_fmt yuyv422 -s 64x48 -i - -f rawvideo -pix_fmt yuv422p " +
                     q(path("piped_yuy2.yuv"))),
                  0);
        EXPECT_EQ(read_file(path("piped_yuy2.yuv")), from_files);
    }
}

// --- Bad input -------------------------------------------------------------

TEST_F(CliWithFfmpeg, TruncatedFileKeepsTheCompleteFramesAndNamesTheCutOne) {
    const Size s{64, 48};
    make_clip(s, 5);
    ASSERT_EQ(convert("--method 3 " + q(path("in.y4m")) + " " + q(path("full.y4m"))), 0);
    Bytes cut = read_file(path("in.y4m"));
    cut.resize(cut.size() - 100);
    write_file(path("cut.y4m"), cut);

    EXPECT_EQ(convert("--method 3 " + q(path("cut.y4m")) + " " + q(path("cut_out.y4m"))), 1);
    EXPECT_EQ(stderr_text(), kSiting +
                                 "quarv-convert: truncated frame 5: the input ends after "
                                 "4508 of its 4608 bytes\n");
    const Bytes full = read_back_y4m(path("full.y4m"));
    const Bytes kept = read_back_y4m(path("cut_out.y4m"));
    ASSERT_EQ(kept.size(), 4u * 2 * 64 * 48);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), full.begin()));

    EXPECT_EQ(
        convert("--method 3 --format yuy2 " + q(path("cut.y4m")) + " " + q(path("cut_out.yuy2"))),
        1);
    EXPECT_EQ(read_back_yuy2(path("cut_out.yuy2"), s), kept);
}

struct Rejected {
    const char* name;
    const char* make;  // shell command writing the input to $IN
    const char* message;
};

void PrintTo(const Rejected& c, std::ostream* os) {
    *os << c.name;
}

class RejectedInput : public CliWithFfmpeg, public testing::WithParamInterface<Rejected> {};

// One line on standard error naming the problem, exit status 1, and no output
// file: the header is checked before the output is created.
TEST_P(RejectedInput, OneLineExitOneNoOutput) {
    std::string make = GetParam().make;
    const std::string ffmpeg_here =
        ffmpeg() + " -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 2";
    for (std::size_t at; (at = make.find("FFMPEG")) != std::string::npos;)
        make.replace(at, 6, ffmpeg_here);
    ASSERT_EQ(sh("IN=" + q(path("in")) + "; " + make), 0);
    EXPECT_EQ(convert(q(path("in")) + " " + q(path("out"))), 1);
    EXPECT_EQ(stderr_text(), std::string("quarv-convert: ") + GetParam().message + "\n");
    EXPECT_FALSE(fs::exists(path("out")));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, RejectedInput,
    testing::Values(
        Rejected{"yuv444p", "FFMPEG -pix_fmt yuv444p -f yuv4mpegpipe \"$IN\"",
                 "unsupported colour space C444 (4:4:4): only 8-bit 4:2:0 is converted (C420, "
                 "C420jpeg, C420mpeg2)"},
        Rejected{"yuv422p", "FFMPEG -pix_fmt yuv422p -f yuv4mpegpipe \"$IN\"",
                 "unsupported colour space C422 (4:2:2): only 8-bit 4:2:0 is converted (C420, "
                 "C420jpeg, C420mpeg2)"},
        Rejected{"gray", "FFMPEG -pix_fmt gray -f yuv4mpegpipe \"$IN\"",
                 "unsupported colour space Cmono (monochrome): only 8-bit 4:2:0 is converted "
                 "(C420, C420jpeg, C420mpeg2)"},
        Rejected{"yuv420p10", "FFMPEG -pix_fmt yuv420p10le -strict -1 -f yuv4mpegpipe \"$IN\"",
                 "unsupported colour space C420p10 (4:2:0, 10 bits): only 8-bit 4:2:0 is "
                 "converted (C420, C420jpeg, C420mpeg2)"},
        Rejected{"oddWidth", "FFMPEG -vf scale=63:48 -pix_fmt yuv420p -f yuv4mpegpipe \"$IN\"",
                 "odd width 63: 4:2:0 frames need an even width and height"},
        Rejected{"oddHeight", "FFMPEG -vf scale=64:47 -pix_fmt yuv420p -f yuv4mpegpipe \"$IN\"",
                 "odd height 47: 4:2:0 frames need an even width and height"},
        Rejected{"rawvideo", "FFMPEG -pix_fmt yuv420p -f rawvideo \"$IN\"",
                 "not a YUV4MPEG2 stream (no YUV4MPEG2 signature)"},
        Rejected{"avi", "FFMPEG -pix_fmt yuv420p -c:v rawvideo -f avi \"$IN\"",
                 "not a YUV4MPEG2 stream (no YUV4MPEG2 signature)"},
        Rejected{"empty", ": >\"$IN\"", "empty input: not a YUV4MPEG2 stream"},
        Rejected{"hugeHeader",
                 "printf 'YUV4MPEG2 W1000000000 H1000000000 C420\\nFRAME\\n' >\"$IN\"",
                 "width 1000000000 is out of range (2..16384)"},
        Rejected{"overflowingHeader", "printf 'YUV4MPEG2 W16384 H16384 C420\\nFRAME\\n' >\"$IN\"",
                 "frame size 16384x16384 exceeds the maximum of 134217728 pixels"},
        Rejected{"noWidth", "printf 'YUV4MPEG2 H48 F25:1\\n' >\"$IN\"",
                 "missing width field (W) in the YUV4MPEG2 header"},
        Rejected{"badRate", "printf 'YUV4MPEG2 W64 H48 F25\\n' >\"$IN\"",
                 "malformed frame rate field 'F25' in the YUV4MPEG2 header"},
        // Control bytes from the input cannot break the one line.
        Rejected{"controlBytes", "printf 'YUV4MPEG2 W64 H48 C4\\r2\\033x\\n' >\"$IN\"",
                 "unsupported colour space C4?2?x (unknown): only 8-bit 4:2:0 is converted (C420, "
                 "C420jpeg, C420mpeg2)"}),
    [](const testing::TestParamInfo<Rejected>& info) { return std::string(info.param.name); });

// C420paldv is refused with the ffmpeg command that resamples it; run as the
// message gives it (progressive, and per field for It), it feeds
// quarv-convert a stream it takes, whose chroma moved: the same planes taken
// as C420mpeg2 convert to other chroma and the same luma.
TEST_F(CliWithFfmpeg, C420paldvIsRefusedWithACommandThatResamplesIt) {
    const Size s{64, 48};
    for (const std::string fields : {"", "-vf setfield=tff"}) {
        SCOPED_TRACE(fields);
        ASSERT_EQ(sh(ffmpeg() + " -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 2 " + fields +
                     " -pix_fmt yuv420p -chroma_sample_location topleft -f yuv4mpegpipe " +
                     q(path("in.y4m"))),
                  0);
        EXPECT_EQ(convert(q(path("in.y4m")) + " " + q(path("out.y4m"))), 1);
        const std::string said = stderr_text();
        const std::size_t at = said.find("first: ffmpeg -i INPUT ");
        ASSERT_NE(at, std::string::npos) << said;
        ASSERT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.find("interl=1") != std::string::npos, !fields.empty()) << said;
        std::string command = said.substr(at + 7, said.size() - at - 8);
        const auto replace = [&](const std::string& from, const std::string& to) {
            const std::size_t found = command.find(from);
            ASSERT_NE(found, std::string::npos) << from << " in " << command;
            command.replace(found, from.size(), to);
        };
        replace("ffmpeg -i INPUT ", ffmpeg() + " -i " + q(path("in.y4m")) + " ");
        replace("| quarv-convert - OUTPUT", "| " + q(kConvert) + " -q - " + q(path("out.y4m")));
        ASSERT_EQ(sh(command + " 2>" + q(path("stderr.txt"))), 0) << command << stderr_text();

        Bytes relabelled = read_file(path("in.y4m"));
        const std::string head(relabelled.begin(), relabelled.begin() + 80);
        const std::size_t c = head.find("C420paldv XYSCSS=420PALDV");
        ASSERT_NE(c, std::string::npos) << head;
        const std::string mpeg2 = "C420mpeg2 XYSCSS=420MPEG2";
        std::copy(mpeg2.begin(), mpeg2.end(), relabelled.begin() + std::ptrdiff_t(c));
        write_file(path("relabelled.y4m"), relabelled);
        ASSERT_EQ(convert("-q " + q(path("relabelled.y4m")) + " " + q(path("plain.y4m"))), 0);
        const Planes moved = split422(read_back_y4m(path("out.y4m")), s);
        const Planes plain = split422(read_back_y4m(path("plain.y4m")), s);
        ASSERT_EQ(moved.y.size(), 2u);
        ASSERT_EQ(plain.y.size(), 2u);
        EXPECT_EQ(moved.y, plain.y);
        EXPECT_NE(moved.u, plain.u);
        EXPECT_NE(moved.v, plain.v);
    }
}

// --- The command line through the program ---------------------------------

struct Usage {
    const char* name;
    const char* args;
    int exit_code;
    std::string stderr_text;  // exactly
};

void PrintTo(const Usage& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineOfTheProgram : public CliWithFfmpeg, public testing::WithParamInterface<Usage> {};

TEST_P(CommandLineOfTheProgram, ExitCodeAndMessage) {
    make_clip({64, 48}, 1);
    std::string args = GetParam().args;
    for (std::size_t at; (at = args.find("IN")) != std::string::npos;)
        args.replace(at, 2, q(path("in.y4m")));
    for (std::size_t at; (at = args.find("OUT")) != std::string::npos;)
        args.replace(at, 3, q(path("out")));
    EXPECT_EQ(convert(args + " >" + q(path("stdout.txt"))), GetParam().exit_code);
    EXPECT_EQ(stderr_text(), GetParam().stderr_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CommandLineOfTheProgram,
    testing::Values(
        Usage{"unknownOption", "--fast IN OUT", 2,
              "quarv-convert: unknown option '--fast' (see --help)\n"},
        Usage{"methodOutOfRange", "--method 99 IN OUT", 2,
              "quarv-convert: --method: '99' is out of range 0.." +
                  std::to_string(quarv::kMethodCount - 1) + "\n"},
        Usage{"thresholdOutOfRange", "--frame-threshold 256 IN OUT", 2,
              "quarv-convert: --frame-threshold: '256' is out of range 0..255\n"},
        Usage{"badDisplayMode", "--display-mode all IN OUT", 2,
              "quarv-convert: --display-mode: 'all' is not 0..3, hide, both, frame-diff or "
              "field-diff\n"},
        Usage{"noOutput", "clip.y4m", 2, "quarv-convert: missing OUTPUT after 'clip.y4m'\n"},
        Usage{"sameFile", "IN IN", 2, "quarv-convert: INPUT and OUTPUT are the same file\n"},
        Usage{
            "missingInput", "/nonexistent/in.y4m OUT", 1,
            "quarv-convert: cannot open input '/nonexistent/in.y4m': No such file or directory\n"},
        Usage{"unwritableOutput", "IN /nonexistent/out.y4m", 1,
              "quarv-convert: cannot open output '/nonexistent/out.y4m': No such file or "
              "directory\n"},
        Usage{"help", "--help", 0, ""}, Usage{"listMethods", "--list-methods", 0, ""},
        Usage{"allOptions",
              "--method i_2s_f_adapt --field-threshold 0 --frame-threshold 255 --display-mode both "
              "--format yuy2 IN OUT",
              0,
              kSiting +
                  "quarv-convert: 1 frame with method 14 (i_2s_f_adapt); interlacing from the "
                  "stream: Ip\n"},
        // ffmpeg's clip says Ip.
        Usage{"auto", "IN OUT", 0,
              kSiting +
                  "quarv-convert: 1 frame, auto: 1 progressive with 3 (p_6samples); interlacing "
                  "from the stream: Ip\n"},
        Usage{"interlace", "--interlace bff IN OUT", 0,
              kSiting +
                  "quarv-convert: 1 frame, auto: 1 interlaced with 10 (i_6samples); interlacing "
                  "bff from --interlace\n"},
        Usage{"badInterlace", "--interlace yes IN OUT", 2,
              "quarv-convert: --interlace: 'yes' is not auto, tff, bff or progressive\n"},
        // Warnings still show.
        Usage{"quiet", "-q IN OUT", 0, kSiting},
        Usage{"unusedThreshold", "--method 3 --field-threshold 9 IN OUT", 0,
              "quarv-convert: warning: --field-threshold has no effect with method 3 "
              "(p_6samples): only methods " +
                  quarv::cli::detection_methods_text("and") + " use it\n" + kSiting +
                  "quarv-convert: 1 frame with method 3 (p_6samples); interlacing from the "
                  "stream: Ip\n"},
        Usage{"unusedByAuto", "--display-mode both IN OUT", 0,
              kSiting +
                  "quarv-convert: warning: --display-mode had no effect: auto converted no frame "
                  "of this stream with method " +
                  quarv::cli::detection_methods_text("or") +
                  ", the only ones that use it\n"
                  "quarv-convert: 1 frame, auto: 1 progressive with 3 (p_6samples); interlacing "
                  "from the stream: Ip\n"}),
    [](const testing::TestParamInfo<Usage>& info) { return std::string(info.param.name); });

// A raw format from --format, or from the output's name (in any case) when
// --format does not say: ffmpeg reads each back as the pictures of the
// YUV4MPEG2 output.
TEST_F(CliWithFfmpeg, RawFormatsFromTheOptionOrTheOutputsName) {
    const Size s{64, 48};
    make_clip(s, 3);
    ASSERT_EQ(convert("-q " + q(path("in.y4m")) + " " + q(path("out.y4m"))), 0) << stderr_text();
    const Bytes pictures = read_back_y4m(path("out.y4m"));
    struct Raw {
        const char* options;
        const char* file;
        const char* pix_fmt;
    };
    for (const Raw r : {Raw{"", "out.YUY2", "yuyv422"}, Raw{"", "out.uyvy", "uyvy422"},
                        Raw{"--format uyvy", "out.raw", "uyvy422"},
                        Raw{"--format=yuy2", "out.uyvy", "yuyv422"}}) {
        SCOPED_TRACE(std::string(r.options) + " " + r.file);
        ASSERT_EQ(convert(std::string("-q ") + r.options + " " + q(path("in.y4m")) + " " +
                          q(path(r.file))),
                  0)
            << stderr_text();
        EXPECT_EQ(fs::file_size(path(r.file)), 3u * 2 * 64 * 48);
        EXPECT_EQ(read_back_raw(path(r.file), s, r.pix_fmt), pictures);
    }
    ASSERT_EQ(convert("-q --format y4m " + q(path("in.y4m")) + " " + q(path("out.yuy2"))), 0);
    EXPECT_EQ(read_text(path("out.yuy2")).substr(0, 10), "YUV4MPEG2 ");
}

struct SameFile {
    const char* name;
    const char* command;  // after "quarv-convert ", IN and LINK (a hard link to IN) replaced
    const char* message;
};

void PrintTo(const SameFile& c, std::ostream* os) {
    *os << c.name;
}

class OneFileBothWays : public CliWithFfmpeg, public testing::WithParamInterface<SameFile> {};

// Refused before anything is written, by name or through descriptors; the
// input stays as it was.
TEST_P(OneFileBothWays, IsRefusedAndTheInputKept) {
    make_clip({64, 48}, 2);
    const Bytes before = read_file(path("in.y4m"));
    ASSERT_EQ(sh("ln " + q(path("in.y4m")) + " " + q(path("link.y4m"))), 0);
    std::string command = GetParam().command;
    for (std::size_t at; (at = command.find("LINK")) != std::string::npos;)
        command.replace(at, 4, q(path("link.y4m")));
    for (std::size_t at; (at = command.find("IN")) != std::string::npos;)
        command.replace(at, 2, q(path("in.y4m")));
    EXPECT_EQ(sh("exec 2>" + q(path("stderr.txt")) + "; " + q(kConvert) + " " + command), 2);
    EXPECT_EQ(stderr_text(), std::string("quarv-convert: ") + GetParam().message + "\n");
    EXPECT_EQ(read_file(path("in.y4m")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, OneFileBothWays,
    testing::Values(
        SameFile{"readWrite", "- - <IN 1<>IN",
                 "standard input and standard output are the same file"},
        SameFile{"append", "- - <IN >>IN", "standard input and standard output are the same file"},
        SameFile{"pathAndAppend", "IN - >>IN", "INPUT and standard output are the same file"},
        SameFile{"stdinAndPath", "- IN <IN", "standard input and OUTPUT are the same file"},
        SameFile{"hardLink", "IN LINK", "INPUT and OUTPUT are the same file"},
        SameFile{"linkThroughDescriptor", "- - <LINK 1<>IN",
                 "standard input and standard output are the same file"}),
    [](const testing::TestParamInfo<SameFile>& info) { return std::string(info.param.name); });

// One device both ways is not one file: /dev/null in and out is an empty input.
TEST_F(CliWithFfmpeg, DevNullBothWaysIsNotTheSameFile) {
    EXPECT_EQ(sh(q(kConvert) + " - - </dev/null >/dev/null 2>" + q(path("stderr.txt"))), 1);
    EXPECT_EQ(stderr_text(), "quarv-convert: empty input: not a YUV4MPEG2 stream\n");
}

TEST_F(CliWithFfmpeg, ListMethodsPrintsALinePerMethod) {
    ASSERT_EQ(sh(q(kConvert) + " --list-methods >" + q(path("list.txt"))), 0);
    const std::string list = read_text(path("list.txt"));
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), quarv::kMethodCount);
    EXPECT_NE(list.find("15  i_2s_f_adapt_alt  Interlaced   2s+f_adapt(alt)\n"), std::string::npos);
}

// On a terminal the converter shows frames and frames per second on standard
// error; `script` gives it one.
TEST_F(CliWithFfmpeg, ShowsProgressOnATerminal) {
    if (sh("command -v script >/dev/null") != 0) GTEST_SKIP() << "script(1) is not installed";
    make_clip({64, 48}, 5);
    const std::string command = q(kConvert) + " " + q(path("in.y4m")) + " " + q(path("out.y4m"));
    ASSERT_EQ(sh("script -qefc \"" + command + "\" /dev/null >" + q(path("tty.txt"))), 0);
    const std::string tty = read_text(path("tty.txt"));
    EXPECT_NE(tty.find("quarv-convert: 5 frames, "), std::string::npos) << tty;
    EXPECT_NE(tty.find(" fps"), std::string::npos) << tty;
}

// Binary video on a terminal is refused before anything is read.
TEST_F(CliWithFfmpeg, RefusesToWriteToATerminal) {
    if (sh("command -v script >/dev/null") != 0) GTEST_SKIP() << "script(1) is not installed";
    make_clip({64, 48}, 1);
    const std::string command = q(kConvert) + " " + q(path("in.y4m")) + " -";
    EXPECT_EQ(sh("script -qefc \"" + command + "\" /dev/null >" + q(path("tty.txt"))), 2);
    const std::string tty = read_text(path("tty.txt"));
    EXPECT_NE(tty.find("quarv-convert: refusing to write binary video to a terminal: redirect "
                       "standard output or name an OUTPUT file"),
              std::string::npos)
        << tty;
    EXPECT_EQ(tty.find("YUV4MPEG2"), std::string::npos) << tty;
}

// --- Streaming ----------------------------------------------------------------

// Reads exactly size bytes, waiting at most timeout_ms for each chunk; fewer
// when the pipe ends or nothing comes in time.
std::size_t read_within(int fd, uint8_t* data, std::size_t size, int timeout_ms) {
    std::size_t done = 0;
    while (done < size) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) break;
        const ssize_t n = read(fd, data + done, size - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    return done;
}

// One frame in, one frame out: each converted frame arrives while the
// converter still waits for the next input frame, so nothing is held back
// for a later write and nothing is read ahead. (The wait is generous; it
// only ends a run that would otherwise hang.)
TEST(Streaming, EachFrameComesOutBeforeTheNextGoesIn) {
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        execl(kConvert.c_str(), kConvert.c_str(), "--method", "14", "--format", "yuy2", "-", "-",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);

    const int w = 64, h = 48;
    const std::string header = "YUV4MPEG2 W64 H48 F25:1 Ip\n";
    ASSERT_EQ(write(in[1], header.data(), header.size()), ssize_t(header.size()));
    for (int f = 0; f < 3; ++f) {
        std::string frame = "FRAME\n";
        for (int i = 0; i < w * h * 3 / 2; ++i) frame.push_back(char((i * 13 + f * 71) & 0xff));
        ASSERT_EQ(write(in[1], frame.data(), frame.size()), ssize_t(frame.size()));
        Bytes converted(2 * w * h);
        ASSERT_EQ(read_within(out[0], converted.data(), converted.size(), 30000), converted.size())
            << "frame " << f + 1 << " did not come out while the converter waited for input";
        for (int i = 0; i < w * h; ++i) {
            ASSERT_EQ(converted[2 * i], uint8_t(frame[6 + i]))
                << "frame " << f + 1 << " luma " << i;
        }
    }
    close(in[1]);
    uint8_t extra = 0;
    EXPECT_EQ(read_within(out[0], &extra, 1, 30000), 0u);
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
