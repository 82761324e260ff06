#include "cli/auto_method.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/convert.h"
#include "y4m_test_support.h"

namespace quarv::cli {
namespace {

using test::numbered_frame;
using test::PlanarFrame;
using test::y4m_stream;

TEST(FrameKind, FromEachFramesITagElseTheHeader) {
    constexpr FrameKind p = FrameKind::progressive, i = FrameKind::interlaced,
                        u = FrameKind::unknown;
    struct Case {
        char header;  // the header's I, 0 for none
        const char* parameters;
        FrameKind kind;
    };
    const Case cases[] = {
        {'p', "", p},
        {'t', "", i},
        {'b', "", i},
        {'?', "", u},
        {0, "", u},
        {'m', "", u},  // Im, and the frame says nothing
        // The spatial letter (the third) decides: how the chroma was subsampled.
        {'m', "Itpp", p},  // progressive picture shown top field first (telecine)
        {'m', "I1pp", p},
        {'m', "I3pp", p},
        {'m', "Ibii", i},
        {'m', "ITii", i},
        {'m', "Itpi", i},
        {'m', "Iti?", u},  // '?' is for other subsamplings than 4:2:0
        {'m', "XFOO=1 Ibii XBAR", i},
        // A frame's own tag is the more specific statement.
        {'p', "Itii", i},
        {'t', "I1pp", p},
        // Malformed tags are not read: the header decides.
        {'t', "Ippp", i},
        {'p', "Itxp", p},
        {'m', "It", u},
        {'m', "Itppp", u},
        {'m', "FRAME", u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_kind(c.header, c.parameters), c.kind)
            << "I" << (c.header ? c.header : '-') << " [" << c.parameters << "]";
}

TEST(AutoMethod, TableHoldsAProgressiveAndAnInterlacedMethod) {
    // The page's columns: 0..4 progressive, 5..15 interlaced.
    EXPECT_LE(auto_method(FrameKind::progressive), 4u);
    EXPECT_GE(auto_method(FrameKind::interlaced), 5u);
    EXPECT_LT(auto_method(FrameKind::interlaced), uint32_t(kMethodCount));
    EXPECT_LT(auto_method(FrameKind::unknown), uint32_t(kMethodCount));
}

struct Output {
    ConvertResult result;
    std::vector<uint8_t> bytes;  // raw YUY2
};

Output run(const std::string& stream, uint32_t method) {
    MemorySource source(stream.data(), stream.size());
    Y4mReader reader(source);
    Output out;
    EXPECT_TRUE(reader.read_header(out.result.error)) << out.result.error;
    MemorySink sink;
    Options o;
    o.method = method;
    o.format = OutputFormat::yuy2;
    o.display_mode = 2;  // frame-diff: methods 14 and 15 show what moved
    out.result = convert_stream(reader, sink, o);
    out.bytes = sink.bytes;
    return out;
}

// A grey frame with chroma stripes, the same each time: after the first frame
// nothing moves for methods 14 and 15, unless their history starts again.
PlanarFrame still(int w, int h) {
    PlanarFrame f = numbered_frame(w, h, 0);
    f.y.assign(f.y.size(), 180);
    return f;
}

// Under Im each frame gets its kind's method, and methods 14 and 15 keep
// their history only while they convert frame after frame: a frame of
// another kind in between starts it again, as for a new stream.
TEST(AutoMethod, EachFrameItsKindsMethodAndTheHistoryRestartsAfterAChange) {
    const int w = 16, h = 8;
    const std::size_t frame = 2 * std::size_t(w) * h;
    const PlanarFrame a = still(w, h);
    const std::vector<std::string> tags = {"", "", "Itpp", "", "Ibii", "Ibii"};
    const std::string header = "YUV4MPEG2 W16 H8 F25:1 Im";
    const Output got = run(y4m_stream(header, std::vector<PlanarFrame>(6, a), tags), kMethodAuto);
    ASSERT_TRUE(got.result.ok) << got.result.error;
    ASSERT_EQ(got.bytes.size(), 6 * frame);

    // What each frame must be: converted alone, or (frame 2) after frame 1.
    const uint32_t unknown = auto_method(FrameKind::unknown);
    const std::string one = y4m_stream(header, {a});
    const Output fresh = run(one, unknown);
    const Output two = run(y4m_stream(header, {a, a}), unknown);
    const std::vector<uint8_t> expected[6] = {
        fresh.bytes,
        std::vector<uint8_t>(two.bytes.begin() + std::ptrdiff_t(frame), two.bytes.end()),
        run(one, auto_method(FrameKind::progressive)).bytes,
        fresh.bytes,
        run(one, auto_method(FrameKind::interlaced)).bytes,
        run(one, auto_method(FrameKind::interlaced)).bytes,
    };
    for (std::size_t f = 0; f < 6; ++f) {
        EXPECT_TRUE(std::equal(expected[f].begin(), expected[f].end(),
                               got.bytes.begin() + std::ptrdiff_t(f * frame)))
            << "frame " << f + 1;
    }
    if (unknown == 14 || unknown == 15) {
        // The test means something only if history shows in the output.
        EXPECT_NE(expected[0], expected[1]);
    }

    EXPECT_EQ(got.result.kind_frames[int(FrameKind::unknown)], 3u);
    EXPECT_EQ(got.result.kind_frames[int(FrameKind::progressive)], 1u);
    EXPECT_EQ(got.result.kind_frames[int(FrameKind::interlaced)], 2u);
    Options o;
    EXPECT_EQ(summary_text(got.result, o), "6 frames, auto: 1 progressive with " +
                                               method_text(auto_method(FrameKind::progressive)) +
                                               ", 2 interlaced with " +
                                               method_text(auto_method(FrameKind::interlaced)) +
                                               ", 3 unknown with " + method_text(unknown));
    o.method = 9;
    EXPECT_EQ(summary_text(got.result, o), "6 frames with method 9 (i_4samples_alt)");
}

// An explicit method converts every frame, whatever the tags say, and keeps
// the history of 14 and 15 for the whole stream as the filter does.
TEST(AutoMethod, AnExplicitMethodIgnoresTheTags) {
    const int w = 16, h = 8;
    const PlanarFrame a = still(w, h);
    const std::vector<PlanarFrame> frames(4, a);
    const Output tagged =
        run(y4m_stream("YUV4MPEG2 W16 H8 Im", frames, {"Itpp", "Ibii", "", "I1pp"}), 14);
    const Output plain = run(y4m_stream("YUV4MPEG2 W16 H8 Ip", frames), 14);
    ASSERT_TRUE(tagged.result.ok);
    EXPECT_EQ(tagged.bytes, plain.bytes);
    EXPECT_EQ(tagged.result.method_frames[14], 4u);
}

TEST(AutoMethod, WarnsOfThresholdsWhenNoFrameWentThroughMethods14Or15) {
    Options o;
    o.given.field_threshold = true;
    ConvertResult r;
    r.method_frames[3] = 5;
    EXPECT_EQ(auto_unused_option_warnings(r, o),
              std::vector<std::string>{
                  "warning: --field-threshold had no effect: auto converted no frame of this "
                  "stream with method 14 or 15, the only ones that use it"});
    r.method_frames[14] = 1;
    EXPECT_TRUE(auto_unused_option_warnings(r, o).empty());
    o.method = 3;  // explicit: warned before the stream (unused_option_warnings)
    r.method_frames[14] = 0;
    EXPECT_TRUE(auto_unused_option_warnings(r, o).empty());
}

}  // namespace
}  // namespace quarv::cli
