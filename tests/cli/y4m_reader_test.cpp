#include "cli/y4m_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "y4m_test_support.h"

namespace quarv::cli {
namespace {

using test::numbered_frame;
using test::y4m_stream;

struct GoodHeader {
    const char* line;
    int32_t width, height;
    const char* frame_rate;  // "n:d", or "" when absent
    const char* aspect;
    char interlacing;
    const char* colour_space;
    const char* colour_range;
};

std::string text(const std::optional<Ratio>& r) {
    return r ? std::to_string(r->num) + ":" + std::to_string(r->den) : "";
}

void PrintTo(const GoodHeader& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class HeaderAccepted : public testing::TestWithParam<GoodHeader> {};

TEST_P(HeaderAccepted, FieldsAreRead) {
    const GoodHeader& c = GetParam();
    Y4mHeader h;
    std::string error;
    ASSERT_TRUE(parse_y4m_header(c.line, h, error)) << error;
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
    EXPECT_EQ(text(h.frame_rate), c.frame_rate);
    EXPECT_EQ(text(h.aspect), c.aspect);
    EXPECT_EQ(h.interlacing, c.interlacing);
    EXPECT_EQ(h.colour_space, c.colour_space);
    EXPECT_EQ(h.colour_range, c.colour_range);
}

INSTANTIATE_TEST_SUITE_P(
    Y4m, HeaderAccepted,
    testing::Values(
        // As ffmpeg writes it.
        GoodHeader{"YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg XYSCSS=420JPEG", 64, 48, "25:1", "1:1",
                   'p', "420jpeg", ""},
        GoodHeader{"YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=FULL", 64,
                   48, "25:1", "1:1", 'p', "420jpeg", "FULL"},
        // Only the two required fields; no C field means 4:2:0.
        GoodHeader{"YUV4MPEG2 W2 H2", 2, 2, "", "", 0, "", ""},
        // Any order; every 8-bit 4:2:0 siting.
        GoodHeader{"YUV4MPEG2 C420mpeg2 H480 W720 F30000:1001 It A10:11", 720, 480, "30000:1001",
                   "10:11", 't', "420mpeg2", ""},
        GoodHeader{"YUV4MPEG2 W8 H8 C420 Im", 8, 8, "", "", 'm', "420", ""},
        // 0:0 is "unknown"; extra spaces and unknown fields are skipped.
        GoodHeader{"YUV4MPEG2 W64  H48 F0:0 A0:0 I? Q7 XFOO=1 ", 64, 48, "0:0", "0:0", '?', "", ""},
        // The largest frame taken: 16384 x 8192, and 16K UHD.
        GoodHeader{"YUV4MPEG2 W16384 H8192", 16384, 8192, "", "", 0, "", ""},
        GoodHeader{"YUV4MPEG2 W15360 H8640", 15360, 8640, "", "", 0, "", ""},
        GoodHeader{"YUV4MPEG2 W2 H16384", 2, 16384, "", "", 0, "", ""}));

// Its chroma is not where every method takes it: the message gives the
// ffmpeg command that moves it there, per field for interlaced material
// (tests/cli/cli_ffmpeg_test.cpp runs it).
TEST(Y4mHeader, C420paldvIsRefusedWithTheCommandThatResamplesIt) {
    const std::string why =
        "C420paldv is not converted: its chroma lies on the top row of each pair (in PAL DV Cb "
        "and Cr on alternate rows), where every method takes it midway between two rows, so the "
        "colours would shift; resample it to C420mpeg2 first: ";
    const std::string frame =
        "ffmpeg -i INPUT -vf scale=in_h_chr_pos=0:in_v_chr_pos=0,format=yuv444p,scale=out_h_chr_"
        "pos=0:out_v_chr_pos=128,format=yuv420p -chroma_sample_location left -f yuv4mpegpipe - "
        "| quarv-convert - OUTPUT";
    const std::string fields =
        "ffmpeg -i INPUT -vf scale=interl=1:in_h_chr_pos=0:in_v_chr_pos=0,format=yuv444p,scale="
        "interl=1:out_h_chr_pos=0:out_v_chr_pos=128,format=yuv420p -chroma_sample_location left "
        "-f yuv4mpegpipe - | quarv-convert - OUTPUT";
    const struct {
        const char* header;
        const std::string& command;
    } cases[] = {
        {"YUV4MPEG2 W720 H576 Ib C420paldv", fields},
        {"YUV4MPEG2 C420paldv W720 H576 It", fields},  // the interlacing after the C field
        {"YUV4MPEG2 W720 H576 Ip C420paldv XYSCSS=420PALDV", frame},
        {"YUV4MPEG2 W720 H576 C420paldv", frame},
        {"YUV4MPEG2 W720 H576 Im C420paldv", frame},
    };
    for (const auto& c : cases) {
        Y4mHeader h;
        std::string error;
        EXPECT_FALSE(parse_y4m_header(c.header, h, error));
        EXPECT_EQ(error, why + c.command) << c.header;
    }
}

// The output leaves out the 4:2:0 siting and every colour range but the
// first defined one, each named for a warning.
TEST(Y4mHeader, FieldsLeftOutOfTheOutputAreNamedWithTheirReason) {
    Y4mHeader h;
    std::string error;
    ASSERT_TRUE(parse_y4m_header(
        "YUV4MPEG2 W8 H4 C420jpeg XYSCSS=420JPEG XCOLORRANGE=full XCOLORRANGE=FULL XFOO", h, error))
        << error;
    EXPECT_EQ(h.x_fields, (std::vector<std::string>{"COLORRANGE=FULL", "FOO"}));
    ASSERT_EQ(h.dropped_fields, (std::vector<std::string>{"XYSCSS=420JPEG", "XCOLORRANGE=full"}));
    EXPECT_EQ(dropped_field_text(h.dropped_fields[0]),
              "XYSCSS=420JPEG left out of the output: it names the 4:2:0 chroma siting, untrue "
              "of the 4:2:2 output");
    EXPECT_EQ(dropped_field_text(h.dropped_fields[1]),
              "XCOLORRANGE=full left out of the output: one XCOLORRANGE is kept, FULL or LIMITED");
}

struct BadHeader {
    const char* line;
    const char* message;
};

void PrintTo(const BadHeader& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class HeaderRejected : public testing::TestWithParam<BadHeader> {};

TEST_P(HeaderRejected, MessageNamesTheProblem) {
    Y4mHeader h;
    std::string error;
    EXPECT_FALSE(parse_y4m_header(GetParam().line, h, error));
    EXPECT_EQ(error, GetParam().message);
}

constexpr const char* kNotY4m = "not a YUV4MPEG2 stream (no YUV4MPEG2 signature)";

INSTANTIATE_TEST_SUITE_P(
    Y4m, HeaderRejected,
    testing::Values(
        BadHeader{"", kNotY4m}, BadHeader{"YUV4MPEG W64 H48", kNotY4m},
        BadHeader{"YUV4MPEG2X W64 H48", kNotY4m}, BadHeader{"RIFF\x10\x00", kNotY4m},
        BadHeader{"yuv4mpeg2 W64 H48", kNotY4m},
        // Required fields.
        BadHeader{"YUV4MPEG2", "missing width field (W) in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 H48 F25:1", "missing width field (W) in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64", "missing height field (H) in the YUV4MPEG2 header"},
        // Malformed numbers.
        BadHeader{"YUV4MPEG2 W H48", "malformed width field 'W' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W6a4 H48", "malformed width field 'W6a4' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W-64 H48", "malformed width field 'W-64' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W+64 H48", "malformed width field 'W+64' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64 H4.8", "malformed height field 'H4.8' in the YUV4MPEG2 header"},
        // Sizes out of range, including hostile ones that would overflow.
        BadHeader{"YUV4MPEG2 W0 H48", "width 0 is out of range (2..16384)"},
        BadHeader{"YUV4MPEG2 W64 H0", "height 0 is out of range (2..16384)"},
        BadHeader{"YUV4MPEG2 W1000000000 H48", "width 1000000000 is out of range (2..16384)"},
        BadHeader{"YUV4MPEG2 W64 H99999999999999999999999",
                  "height 99999999999999999999999 is out of range (2..16384)"},
        BadHeader{"YUV4MPEG2 W16386 H2", "width 16386 is out of range (2..16384)"},
        BadHeader{"YUV4MPEG2 W16384 H16384",
                  "frame size 16384x16384 exceeds the maximum of 134217728 pixels"},
        BadHeader{"YUV4MPEG2 W16384 H8194",
                  "frame size 16384x8194 exceeds the maximum of 134217728 pixels"},
        // Odd sizes.
        BadHeader{"YUV4MPEG2 W63 H48", "odd width 63: 4:2:0 frames need an even width and height"},
        BadHeader{"YUV4MPEG2 W64 H47", "odd height 47: 4:2:0 frames need an even width and height"},
        BadHeader{"YUV4MPEG2 W1 H48", "width 1 is out of range (2..16384)"},
        // Malformed ratios and interlacing.
        BadHeader{"YUV4MPEG2 W64 H48 F25",
                  "malformed frame rate field 'F25' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64 H48 F25:0",
                  "malformed frame rate field 'F25:0' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64 H48 F:1",
                  "malformed frame rate field 'F:1' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64 H48 F25:1:1",
                  "malformed frame rate field 'F25:1:1' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64 H48 F4294967296:1",
                  "malformed frame rate field 'F4294967296:1' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64 H48 A1", "malformed aspect field 'A1' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64 H48 A0:1",
                  "malformed aspect field 'A0:1' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64 H48 Ix",
                  "malformed interlacing field 'Ix' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64 H48 Ipt",
                  "malformed interlacing field 'Ipt' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64 H48 I", "malformed interlacing field 'I' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64 H48 C",
                  "malformed colour space field 'C' in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64 H48 W64", "duplicate width field (W) in the YUV4MPEG2 header"},
        BadHeader{"YUV4MPEG2 W64 H48 C420 C444",
                  "duplicate colour space field (C) in the YUV4MPEG2 header"},
        // Colour spaces other than 8-bit 4:2:0.
        BadHeader{"YUV4MPEG2 W64 H48 C444",
                  "unsupported colour space C444 (4:4:4): only 8-bit 4:2:0 is converted (C420, "
                  "C420jpeg, C420mpeg2)"},
        BadHeader{"YUV4MPEG2 W64 H48 C444alpha",
                  "unsupported colour space C444alpha (4:4:4 with alpha): only 8-bit 4:2:0 is "
                  "converted (C420, C420jpeg, C420mpeg2)"},
        BadHeader{"YUV4MPEG2 W64 H48 C422",
                  "unsupported colour space C422 (4:2:2): only 8-bit 4:2:0 is converted (C420, "
                  "C420jpeg, C420mpeg2)"},
        BadHeader{"YUV4MPEG2 W64 H48 C411",
                  "unsupported colour space C411 (4:1:1): only 8-bit 4:2:0 is converted (C420, "
                  "C420jpeg, C420mpeg2)"},
        BadHeader{"YUV4MPEG2 W64 H48 Cmono",
                  "unsupported colour space Cmono (monochrome): only 8-bit 4:2:0 is converted "
                  "(C420, C420jpeg, C420mpeg2)"},
        BadHeader{"YUV4MPEG2 W64 H48 Cmono16",
                  "unsupported colour space Cmono16 (monochrome, 16 bits): only 8-bit 4:2:0 is "
                  "converted (C420, C420jpeg, C420mpeg2)"},
        BadHeader{"YUV4MPEG2 W64 H48 C420p10",
                  "unsupported colour space C420p10 (4:2:0, 10 bits): only 8-bit 4:2:0 is "
                  "converted (C420, C420jpeg, C420mpeg2)"},
        BadHeader{"YUV4MPEG2 W64 H48 C422p12",
                  "unsupported colour space C422p12 (4:2:2, 12 bits): only 8-bit 4:2:0 is "
                  "converted (C420, C420jpeg, C420mpeg2)"},
        BadHeader{"YUV4MPEG2 W64 H48 Cxyz",
                  "unsupported colour space Cxyz (unknown): only 8-bit 4:2:0 is converted (C420, "
                  "C420jpeg, C420mpeg2)"}));

// --- The reader over a stream -------------------------------------------

constexpr const char* kHeader = "YUV4MPEG2 W4 H2 F25:1 Ip C420jpeg";
constexpr std::size_t kFrameBytes = 4 * 2 * 3 / 2;

TEST(Y4mReader, ReadsTheFramesPlanesInTheFilesI420Order) {
    const auto frame = numbered_frame(4, 2, 1);
    const std::string bytes = y4m_stream(kHeader, {frame});
    MemorySource source(bytes.data(), bytes.size());
    Y4mReader reader(source);
    std::string error;
    ASSERT_TRUE(reader.read_header(error)) << error;
    ASSERT_EQ(frame_bytes(reader.header()), kFrameBytes);

    std::vector<uint8_t> planes(kFrameBytes, 0xEE);
    ASSERT_EQ(reader.read_frame(planes.data(), planes.size(), error), Y4mReader::Frame::ok)
        << error;
    // Y (8 bytes), then U = the file's Cb (2 bytes), then V = its Cr (2 bytes).
    std::vector<uint8_t> expected = frame.y;
    expected.insert(expected.end(), frame.cb.begin(), frame.cb.end());
    expected.insert(expected.end(), frame.cr.begin(), frame.cr.end());
    EXPECT_EQ(planes, expected);
    EXPECT_EQ(reader.frames_read(), 1u);
    EXPECT_EQ(reader.read_frame(planes.data(), planes.size(), error), Y4mReader::Frame::end);
}

TEST(Y4mReader, KeepsEachFramesParameters) {
    std::string bytes = std::string(kHeader) + "\n";
    for (const char* marker : {"FRAME Ib XFOO=1\n", "FRAME\n"}) {
        bytes += marker;
        bytes += std::string(kFrameBytes, '\x10');
    }
    MemorySource source(bytes.data(), bytes.size());
    Y4mReader reader(source);
    std::string error;
    ASSERT_TRUE(reader.read_header(error));
    std::vector<uint8_t> planes(kFrameBytes);
    ASSERT_EQ(reader.read_frame(planes.data(), planes.size(), error), Y4mReader::Frame::ok);
    EXPECT_EQ(reader.frame_parameters(), "Ib XFOO=1");
    ASSERT_EQ(reader.read_frame(planes.data(), planes.size(), error), Y4mReader::Frame::ok);
    EXPECT_EQ(reader.frame_parameters(), "");
}

struct BadFrame {
    const char* name;
    std::string after_first_frame;  // bytes that follow one complete frame
    const char* message;
};

void PrintTo(const BadFrame& c, std::ostream* os) {
    *os << c.name;
}

class FrameRejected : public testing::TestWithParam<BadFrame> {};

TEST_P(FrameRejected, SecondFrameIsNamed) {
    const std::string bytes =
        y4m_stream(kHeader, {numbered_frame(4, 2, 0)}) + GetParam().after_first_frame;
    MemorySource source(bytes.data(), bytes.size());
    Y4mReader reader(source);
    std::string error;
    ASSERT_TRUE(reader.read_header(error));
    std::vector<uint8_t> planes(kFrameBytes);
    ASSERT_EQ(reader.read_frame(planes.data(), planes.size(), error), Y4mReader::Frame::ok);
    EXPECT_EQ(reader.read_frame(planes.data(), planes.size(), error), Y4mReader::Frame::error);
    EXPECT_EQ(error, GetParam().message);
    EXPECT_EQ(reader.frames_read(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Y4m, FrameRejected,
    testing::Values(
        BadFrame{"MarkerCut", "FRA", "truncated frame 2: the input ends inside its FRAME header"},
        BadFrame{"MarkerLineCut", "FRAME Ip",
                 "truncated frame 2: the input ends inside its FRAME header"},
        BadFrame{"NoData", "FRAME\n", "truncated frame 2: the input ends after 0 of its 12 bytes"},
        BadFrame{"InLuma", "FRAME\n" + std::string(5, 'y'),
                 "truncated frame 2: the input ends after 5 of its 12 bytes"},
        BadFrame{"InLastPlane", "FRAME\n" + std::string(11, 'y'),
                 "truncated frame 2: the input ends after 11 of its 12 bytes"},
        BadFrame{"WrongMarker", "FRAMX\n" + std::string(12, 'y'),
                 "frame 2 does not start with a FRAME header"},
        BadFrame{"GluedMarker", "FRAMEIp\n" + std::string(12, 'y'),
                 "frame 2 does not start with a FRAME header"},
        BadFrame{"Junk", "\x01\x02\x03", "frame 2 does not start with a FRAME header"},
        BadFrame{"EndlessMarker", "FRAME " + std::string(5000, 'x'),
                 "frame 2: FRAME header longer than 4096 bytes"}),
    [](const testing::TestParamInfo<BadFrame>& info) { return std::string(info.param.name); });

struct BadStart {
    const char* name;
    std::string bytes;
    const char* message;
};

void PrintTo(const BadStart& c, std::ostream* os) {
    *os << c.name;
}

class StreamStartRejected : public testing::TestWithParam<BadStart> {};

TEST_P(StreamStartRejected, HeaderIsNotRead) {
    MemorySource source(GetParam().bytes.data(), GetParam().bytes.size());
    Y4mReader reader(source);
    std::string error;
    EXPECT_FALSE(reader.read_header(error));
    EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Y4m, StreamStartRejected,
    testing::Values(
        BadStart{"Empty", "", "empty input: not a YUV4MPEG2 stream"},
        // Binary data without a newline is named for what it is, not read to the end.
        BadStart{"Binary", std::string(100000, '\xff'), kNotY4m},
        BadStart{"CutSignature", "YUV", "input ends inside the YUV4MPEG2 header"},
        BadStart{"OtherFormat", "\x1a\x45\xdf\xa3 matroska\n", kNotY4m},
        BadStart{"Unterminated", "YUV4MPEG2 W64 H48", "input ends inside the YUV4MPEG2 header"},
        BadStart{"EndlessHeader", "YUV4MPEG2 " + std::string(10000, 'X'),
                 "YUV4MPEG2 header longer than 4096 bytes"},
        BadStart{"BadField", "YUV4MPEG2 W64 H48 C444\nFRAME\n",
                 "unsupported colour space C444 (4:4:4): only 8-bit 4:2:0 is converted (C420, "
                 "C420jpeg, C420mpeg2)"}),
    [](const testing::TestParamInfo<BadStart>& info) { return std::string(info.param.name); });

// A source that fails after a few bytes, as a broken pipe or disk would.
class FailingSource final : public ByteSource {
  public:
    FailingSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(uint8_t* data, std::size_t size) override {
        const std::size_t n = std::min(size, bytes_.size() - position_);
        std::memcpy(data, bytes_.data() + position_, n);
        position_ += n;
        if (n < size) failed_ = true;
        return n;
    }
    std::string error() const override { return failed_ ? "Input/output error" : ""; }

  private:
    std::string bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

TEST(Y4mReader, ReadErrorsAreNotCalledTruncation) {
    std::string error;
    {
        FailingSource source("YUV4");
        Y4mReader reader(source);
        EXPECT_FALSE(reader.read_header(error));
        EXPECT_EQ(error, "cannot read input: Input/output error");
    }
    {
        FailingSource source(std::string(kHeader) + "\nFRAME\nabc");
        Y4mReader reader(source);
        ASSERT_TRUE(reader.read_header(error));
        std::vector<uint8_t> planes(kFrameBytes);
        EXPECT_EQ(reader.read_frame(planes.data(), planes.size(), error), Y4mReader::Frame::error);
        EXPECT_EQ(error, "cannot read input: Input/output error");
    }
}

}  // namespace
}  // namespace quarv::cli
