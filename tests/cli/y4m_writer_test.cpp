#include "cli/y4m_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// A 4x2 YUY2 frame whose byte at offset i is i + 1.
std::vector<uint8_t> counting_yuy2() {
    std::vector<uint8_t> f(2 * 4 * 2);
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = uint8_t(i + 1);
    return f;
}

TEST(Y4mWriter, WritesPlanesYThenCbThenCrAndFlushesEachFrame) {
    Y4mHeader in;
    std::string error;
    ASSERT_TRUE(parse_y4m_header("YUV4MPEG2 W4 H2 F25:1", in, error));
    MemorySink sink;
    Y4mWriter writer(sink, in);
    ASSERT_TRUE(writer.start());
    std::vector<uint8_t> yuy2 = counting_yuy2();
    ASSERT_TRUE(writer.write_frame(yuy2.data(), ""));
    const std::size_t flushes_after_one = sink.flushes;
    yuy2 = counting_yuy2();  // the writer spends the frame's bytes
    ASSERT_TRUE(writer.write_frame(yuy2.data(), "Ib"));
    EXPECT_GT(sink.flushes, flushes_after_one);

    // Row 0 is Y0 U Y1 V Y2 U Y3 V = bytes 1..8, row 1 bytes 9..16.
    const std::string planes =
        "\x01\x03\x05\x07\x09\x0b\x0d\x0f"  // Y
        "\x02\x06\x0a\x0e"                  // U (Cb)
        "\x04\x08\x0c\x10";                 // V (Cr)
    EXPECT_EQ(as_text(sink.bytes),
              "YUV4MPEG2 W4 H2 F25:1 C422\nFRAME\n" + planes + "FRAME Ib\n" + planes);
}

// The planes of a packed frame, byte by byte: what the writer's gathers must give.
std::vector<uint8_t> planes_of(const std::vector<uint8_t>& yuy2, int32_t w, int32_t h) {
    std::vector<uint8_t> out;
    for (int first : {0, 1, 3})
        for (int32_t r = 0; r < h; ++r)
            for (int32_t x = first; x < 2 * w; x += first == 0 ? 2 : 4)
                out.push_back(yuy2[std::size_t(r) * 2 * std::size_t(w) + std::size_t(x)]);
    return out;
}

// Widths whose rows end inside and outside the vectorised part of a
// gather, and a frame larger than DescriptorSink's buffer, so that rows
// straddle its flushes; through memory and through a descriptor.
TEST(Y4mWriter, PlanesMatchThePackedFrameAtEveryWidthAndSink) {
    struct Size {
        int32_t w, h;
    };
    for (const Size size : {Size{2, 2}, Size{6, 4}, Size{34, 2}, Size{70, 6}, Size{1030, 620}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        Y4mHeader in;
        std::string error;
        ASSERT_TRUE(parse_y4m_header(
            "YUV4MPEG2 W" + std::to_string(size.w) + " H" + std::to_string(size.h), in, error));
        std::vector<uint8_t> yuy2(2 * std::size_t(size.w) * std::size_t(size.h));
        uint32_t state = 12345;
        for (uint8_t& b : yuy2) b = uint8_t((state = state * 1103515245u + 12345u) >> 24);
        const std::string expected = "YUV4MPEG2 W" + std::to_string(size.w) + " H" +
                                     std::to_string(size.h) + " C422\nFRAME\n" +
                                     as_text(planes_of(yuy2, size.w, size.h));

        MemorySink memory;
        Y4mWriter to_memory(memory, in);
        std::vector<uint8_t> frame = yuy2;
        ASSERT_TRUE(to_memory.start() && to_memory.write_frame(frame.data(), ""));
        EXPECT_EQ(as_text(memory.bytes), expected);

        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
#ifdef _WIN32
        DescriptorSink descriptor(_fileno(file));
#else
        DescriptorSink descriptor(fileno(file));
#endif
        Y4mWriter to_descriptor(descriptor, in);
        frame = yuy2;
        ASSERT_TRUE(to_descriptor.start() && to_descriptor.write_frame(frame.data(), ""));
        std::rewind(file);
        std::string written(expected.size() + 1, '\0');
        written.resize(std::fread(&written[0], 1, written.size(), file));
        std::fclose(file);
        EXPECT_EQ(written, expected);
    }
}

TEST(Yuy2Writer, WritesThePackedFrameOnlyAndFlushesEachFrame) {
    MemorySink sink;
    Yuy2Writer writer(sink, 4, 2);
    ASSERT_TRUE(writer.start());
    std::vector<uint8_t> yuy2 = counting_yuy2();
    ASSERT_TRUE(writer.write_frame(yuy2.data(), "Ib"));
    EXPECT_EQ(sink.flushes, 1u);
    ASSERT_TRUE(writer.write_frame(yuy2.data(), ""));
    EXPECT_EQ(sink.flushes, 2u);
    std::vector<uint8_t> expected = yuy2;
    expected.insert(expected.end(), yuy2.begin(), yuy2.end());
    EXPECT_EQ(sink.bytes, expected);
}

}  // namespace
}  // namespace quarv::cli
