#include "cli/y4m_writer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quarv::cli {
namespace {

std::string as_text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct HeaderCase {
    const char* input;
    const char* output;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << '"' << c.input << '"';
}

class OutputHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(OutputHeader, KeepsSizeRateInterlacingAspectAndRange) {
    Y4mHeader in;
    std::string error;
    ASSERT_TRUE(parse_y4m_header(GetParam().input, in, error)) << error;
    EXPECT_EQ(y4m_output_header(in), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Y4m, OutputHeader,
    testing::Values(
        // The siting extension of a 4:2:0 input does not describe 4:2:2 output.
        HeaderCase{"YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg XYSCSS=420JPEG",
                   "YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C422\n"},
        HeaderCase{"YUV4MPEG2 W720 H480 F30000:1001 It A10:11 C420mpeg2 XCOLORRANGE=LIMITED",
                   "YUV4MPEG2 W720 H480 F30000:1001 It A10:11 C422 XCOLORRANGE=LIMITED\n"},
        // Other X fields as they are; XCOLORRANGE only with a value the format defines.
        HeaderCase{"YUV4MPEG2 W8 H4 C420jpeg XYSCSS=420JPEG XCOLORRANGE=FULL XFOO=1 XBAR",
                   "YUV4MPEG2 W8 H4 C422 XCOLORRANGE=FULL XFOO=1 XBAR\n"},
        HeaderCase{"YUV4MPEG2 W8 H4 XCOLORRANGE=full XFOO=a:b XCOLORRANGE=",
                   "YUV4MPEG2 W8 H4 C422 XFOO=a:b\n"},
        HeaderCase{"YUV4MPEG2 W8 H4 XCOLORRANGE=LIMITED XCOLORRANGE=FULL XCOLORRANGE=LIMITED",
                   "YUV4MPEG2 W8 H4 C422 XCOLORRANGE=LIMITED\n"},
        // Fields the input lacks stay absent.
        HeaderCase{"YUV4MPEG2 W2 H2", "YUV4MPEG2 W2 H2 C422\n"},
        HeaderCase{"YUV4MPEG2 A0:0 I? W8 H4 F0:0", "YUV4MPEG2 W8 H4 F0:0 I? A0:0 C422\n"}));

// A frame whose byte at offset i is i + 1.
std::vector<uint8_t> counting(std::size_t bytes) {
    std::vector<uint8_t> f(bytes);
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = uint8_t(i + 1);
    return f;
}

// The frame goes out as the converter wrote it (planar 4:2:2 is the format's
// own plane order), after a FRAME line with the input frame's parameters.
TEST(Y4mWriter, WritesEachFrameAfterItsFrameLineAndFlushesIt) {
    Y4mHeader in;
    std::string error;
    ASSERT_TRUE(parse_y4m_header("YUV4MPEG2 W4 H2 F25:1", in, error));
    MemorySink sink;
    Y4mWriter writer(sink, in);
    ASSERT_EQ(writer.frame_bytes(), 16u);
    ASSERT_TRUE(writer.start());
    const std::vector<uint8_t> frame = counting(writer.frame_bytes());
    ASSERT_TRUE(writer.write_frame(frame.data(), ""));
    const std::size_t flushes_after_one = sink.flushes;
    ASSERT_TRUE(writer.write_frame(frame.data(), "Ib"));
    EXPECT_GT(sink.flushes, flushes_after_one);
    EXPECT_EQ(as_text(sink.bytes), "YUV4MPEG2 W4 H2 F25:1 C422\nFRAME\n" + as_text(frame) +
                                       "FRAME Ib\n" + as_text(frame));
}

TEST(RawFrameWriter, WritesThePackedFrameOnlyAndFlushesEachFrame) {
    MemorySink sink;
    RawFrameWriter writer(sink, 4, 2);
    ASSERT_EQ(writer.frame_bytes(), 16u);
    ASSERT_TRUE(writer.start());
    const std::vector<uint8_t> frame = counting(16);
    ASSERT_TRUE(writer.write_frame(frame.data(), "Ib"));
    EXPECT_EQ(sink.flushes, 1u);
    ASSERT_TRUE(writer.write_frame(frame.data(), ""));
    EXPECT_EQ(sink.flushes, 2u);
    EXPECT_EQ(as_text(sink.bytes), as_text(frame) + as_text(frame));
}

}  // namespace
}  // namespace quarv::cli
