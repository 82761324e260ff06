// quarvconvert in a real gst-launch-1.0 pipeline, the plugin loaded from the
// build: a YUV4MPEG2 file through y4mdec and quarvconvert into a raw YUY2
// file, byte for byte what quarv-convert writes for the same file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 100;  // GStreamer pads the chroma rows to 52 bytes
constexpr int kHeight = 36;
constexpr int kFrames = 4;

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

int sh(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// kFrames random 4:2:0 frames, the later ones the first with a moving
// stretch, so that the field-adaptive methods see still and moving parts.
void write_y4m(const fs::path& path, char interlacing) {
    std::ofstream out(path, std::ios::binary);
    out << "YUV4MPEG2 W" << kWidth << " H" << kHeight << " F25:1 I" << interlacing
        << " A1:1 C420jpeg\n";
    std::mt19937 random(7);
    Bytes frame(std::size_t(kWidth) * kHeight * 3 / 2);
    for (auto& b : frame) b = uint8_t(random());
    for (int f = 0; f < kFrames; ++f) {
        for (int i = 0; i < kWidth * 4; ++i)
            frame[std::size_t(f) * kWidth * 6 + i] = uint8_t(random());
        out << "FRAME\n";
        out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    }
}

struct Case {
    char interlacing;    // the Y4M header's I
    const char* method;  // the same name for both
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << "I" << c.interlacing << " " << c.method;
}

class GstPipeline : public ::testing::TestWithParam<Case> {};

TEST_P(GstPipeline, SameBytesAsQuarvConvert) {
    const Case c = GetParam();
    const fs::path dir =
        fs::path(QUARV_TEST_DIR) / (std::string("pipeline-") + c.interlacing + "-" + c.method);
    fs::create_directories(dir);
    const fs::path in = dir / "in.y4m", ours = dir / "gst.yuy2", theirs = dir / "cli.yuy2";
    write_y4m(in, c.interlacing);
    fs::remove(ours);
    // The build's plugin beside the system's (y4mdec), in a registry of the
    // build's own, so that a stale one elsewhere plays no part.
    const std::string environment = std::string("GST_PLUGIN_PATH_1_0='") + QUARV_GST_PLUGIN_DIR +
                                    "' GST_REGISTRY_1_0='" + QUARV_TEST_DIR +
                                    "/pipeline-registry.bin' ";
    ASSERT_EQ(sh(environment + "'" + QUARV_GST_LAUNCH + "' -q filesrc location='" + in.string() +
                 "' ! y4mdec ! quarvconvert method=" + c.method +
                 " ! video/x-raw,format=YUY2 ! filesink location='" + ours.string() + "'"),
              0);
    ASSERT_EQ(sh(std::string("'") + QUARV_CONVERT + "' --quiet --method " + c.method + " '" +
                 in.string() + "' '" + theirs.string() + "'"),
              0);
    const Bytes a = read_file(ours), b = read_file(theirs);
    EXPECT_EQ(a.size(), std::size_t(kFrames) * kWidth * kHeight * 2);
    EXPECT_TRUE(a == b) << "gst-launch and quarv-convert differ";
}

INSTANTIATE_TEST_SUITE_P(Methods, GstPipeline,
                         ::testing::Values(Case{'p', "auto"}, Case{'t', "auto"},
                                           Case{'t', "i_2s_f_adapt"}, Case{'p', "p_2s_luma"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(1, info.param.interlacing) + "_" +
                                    info.param.method;
                         });

}  // namespace
