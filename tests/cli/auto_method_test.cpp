#include "cli/auto_method.h"

#include <gtest/gtest.h>

#include <optional>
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

TEST(AutoMethod, TakesAProgressiveAndAnInterlacedMethod) {
    EXPECT_STREQ(method_description(auto_method(FrameKind::progressive)).column, "Progressive");
    EXPECT_STREQ(method_description(auto_method(FrameKind::interlaced)).column, "Interlaced");
    EXPECT_TRUE(is_method(auto_method(FrameKind::unknown)));
}

struct Output {
    ConvertResult result;
    std::vector<uint8_t> bytes;  // in the options' format
    char interlacing = 0;        // the input header's I
};

Output convert(const std::string& stream, const Options& o) {
    MemorySource source(stream.data(), stream.size());
    Y4mReader reader(source);
    Output out;
    EXPECT_TRUE(reader.read_header(out.result.error)) << out.result.error;
    MemorySink sink;
    out.result = convert_stream(reader, sink, o);
    out.bytes = sink.bytes;
    out.interlacing = reader.header().interlacing;
    return out;
}

// Raw YUY2 by a method, none for auto.
Output run(const std::string& stream, std::optional<uint32_t> method) {
    Options o;
    o.method_auto = !method;
    if (method) o.settings.method = *method;
    o.format = OutputFormat::yuy2;
    o.settings.display_mode = 2;  // frame-diff: the field-adaptive methods show what moved
    return convert(stream, o);
}

// A grey frame with chroma stripes, the same each time: after the first frame
// nothing moves for the field-adaptive methods, unless their history starts again.
PlanarFrame still(int w, int h) {
    PlanarFrame f = numbered_frame(w, h, 0);
    f.y.assign(f.y.size(), 180);
    return f;
}

// Under Im each frame gets its kind's method, and a method that keeps history
// keeps it only while it converts frame after frame: a frame of another kind
// in between starts it again, as for a new stream.
TEST(AutoMethod, EachFrameItsKindsMethodAndTheHistoryRestartsAfterAChange) {
    const int w = 16, h = 8;
    const std::size_t frame = 2 * std::size_t(w) * h;
    const PlanarFrame a = still(w, h);
    const std::vector<std::string> tags = {"", "", "Itpp", "", "Ibii", "Ibii"};
    const std::string header = "YUV4MPEG2 W16 H8 F25:1 Im";
    const Output got = run(y4m_stream(header, std::vector<PlanarFrame>(6, a), tags), std::nullopt);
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
    if (keeps_history(unknown)) {
        // The test means something only if history shows in the output.
        EXPECT_NE(expected[0], expected[1]);
    }

    EXPECT_EQ(got.result.kind_frames[int(FrameKind::unknown)], 3u);
    EXPECT_EQ(got.result.kind_frames[int(FrameKind::progressive)], 1u);
    EXPECT_EQ(got.result.kind_frames[int(FrameKind::interlaced)], 2u);
    Options o;
    EXPECT_EQ(summary_text(got.result, o, 'm'),
              "6 frames, auto: 1 progressive with " +
                  method_text(auto_method(FrameKind::progressive)) + ", 2 interlaced with " +
                  method_text(auto_method(FrameKind::interlaced)) + ", 3 unknown with " +
                  method_text(unknown) + "; interlacing from the stream: Im");
    o.method_auto = false;
    o.settings.method = 9;
    EXPECT_EQ(summary_text(got.result, o, 'm'),
              "6 frames with method 9 (i_4samples_alt); interlacing from the stream: Im");
}

// An explicit method converts every frame, whatever the tags say, and keeps
// its history for the whole stream as the filter does.
TEST(AutoMethod, AnExplicitMethodIgnoresTheTags) {
    const int w = 16, h = 8;
    const PlanarFrame a = still(w, h);
    const std::vector<PlanarFrame> frames(4, a);
    const uint32_t adaptive = uint32_t(MethodIndex::i_2s_f_adapt);
    const Output tagged =
        run(y4m_stream("YUV4MPEG2 W16 H8 Im", frames, {"Itpp", "Ibii", "", "I1pp"}), adaptive);
    const Output plain = run(y4m_stream("YUV4MPEG2 W16 H8 Ip", frames), adaptive);
    ASSERT_TRUE(tagged.result.ok);
    EXPECT_EQ(tagged.bytes, plain.bytes);
    EXPECT_EQ(tagged.result.method_frames[adaptive], 4u);
}

// --interlace overrides the header and every frame's tag, for auto's choice
// and for the output: its header states the interlacing, its FRAME lines
// drop their I tags (and keep the rest). auto leaves the stream as it is.
TEST(AutoMethod, InterlaceOverridesTheStreamForAutoAndTheOutput) {
    const int w = 4, h = 2;
    const std::vector<PlanarFrame> frames(3, still(w, h));
    const std::vector<std::string> tags = {"Itpp", "Ibii XFOO=1", ""};
    struct Case {
        const char* header;
        Interlace interlace;
        uint64_t progressive, interlaced, unknown;  // frames of each kind
        const char* output;                         // header and FRAME lines
        const char* said;
    };
    const Case cases[] = {
        {"YUV4MPEG2 W4 H2 Im", Interlace::stream, 1, 1, 1,
         "YUV4MPEG2 W4 H2 Im C422|FRAME Itpp|FRAME Ibii XFOO=1|FRAME",
         "interlacing from the stream: Im"},
        {"YUV4MPEG2 W4 H2 Im", Interlace::tff, 0, 3, 0,
         "YUV4MPEG2 W4 H2 It C422|FRAME|FRAME XFOO=1|FRAME", "interlacing tff from --interlace"},
        {"YUV4MPEG2 W4 H2 Ip", Interlace::bff, 0, 3, 0,
         "YUV4MPEG2 W4 H2 Ib C422|FRAME|FRAME XFOO=1|FRAME", "interlacing bff from --interlace"},
        {"YUV4MPEG2 W4 H2 It", Interlace::progressive, 3, 0, 0,
         "YUV4MPEG2 W4 H2 Ip C422|FRAME|FRAME XFOO=1|FRAME",
         "interlacing progressive from --interlace"},
        // A header without I gets one.
        {"YUV4MPEG2 W4 H2", Interlace::progressive, 3, 0, 0,
         "YUV4MPEG2 W4 H2 Ip C422|FRAME|FRAME XFOO=1|FRAME",
         "interlacing progressive from --interlace"},
        {"YUV4MPEG2 W4 H2", Interlace::stream, 1, 1, 1,
         "YUV4MPEG2 W4 H2 C422|FRAME Itpp|FRAME Ibii XFOO=1|FRAME",
         "interlacing from the stream: no I field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header) + ", --interlace " + interlace_name(c.interlace));
        Options o;
        o.interlace = c.interlace;
        const Output got = convert(y4m_stream(c.header, frames, tags), o);
        const ConvertResult& r = got.result;
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.kind_frames[int(FrameKind::progressive)], c.progressive);
        EXPECT_EQ(r.kind_frames[int(FrameKind::interlaced)], c.interlaced);
        EXPECT_EQ(r.kind_frames[int(FrameKind::unknown)], c.unknown);
        // The header and the FRAME lines, the frames' bytes left out.
        const std::string out(got.bytes.begin(), got.bytes.end());
        std::size_t end = out.find('\n');
        std::string lines = out.substr(0, end);
        for (std::size_t at = end + 1; at < out.size(); at = end + 1 + 2 * std::size_t(w) * h) {
            end = out.find('\n', at);
            lines += "|" + out.substr(at, end - at);
        }
        EXPECT_EQ(lines, c.output);
        const std::string summary = summary_text(r, o, got.interlacing);
        EXPECT_EQ(summary.substr(summary.find("; ") + 2), c.said);
    }
}

TEST(AutoMethod, WarnsOfThresholdsWhenNoFrameWentThroughAFieldAdaptiveMethod) {
    Options o;
    o.given.field_threshold = true;
    ConvertResult r;
    r.method_frames[3] = 5;
    EXPECT_EQ(auto_unused_option_warnings(r, o),
              std::vector<std::string>{
                  "warning: --field-threshold had no effect: auto converted no frame of this "
                  "stream with method " +
                  detection_methods_text("or") + ", the only ones that use it"});
    const uint32_t adaptive = uint32_t(MethodIndex::i_2s_f_adapt_alt);
    r.method_frames[adaptive] = 1;
    EXPECT_TRUE(auto_unused_option_warnings(r, o).empty());
    o.method_auto = false;  // explicit: warned before the stream (unused_option_warnings)
    o.settings.method = 3;
    r.method_frames[adaptive] = 0;
    EXPECT_TRUE(auto_unused_option_warnings(r, o).empty());
}

}  // namespace
}  // namespace quarv::cli
