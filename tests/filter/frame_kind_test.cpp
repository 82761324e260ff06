// What the stream's and the sample's interlace flags make of a frame, for
// auto's choice of method.
#include "filter/frame_kind.h"

#include <gtest/gtest.h>

namespace quarv {
namespace {

TEST(FrameKind, FromTheStreamsAndTheSamplesFlags) {
    constexpr uint32_t kInterlaced = kInterlaceIsInterlaced;
    constexpr uint32_t kBobOrWeave = kInterlaced | kInterlaceDisplayModeBobOrWeave;
    constexpr std::optional<uint32_t> kNone = std::nullopt;
    const struct {
        const char* name;
        std::optional<uint32_t> stream, sample;
        FrameKind kind;
    } cases[] = {
        {"videoinfoheader", kNone, kNone, FrameKind::unknown},
        {"videoinfoheader_sample_weave", kNone, kVideoFlagWeave, FrameKind::unknown},
        {"progressive_stream", 0u, kNone, FrameKind::progressive},
        {"progressive_stream_mode_bits", kInterlaceDisplayModeBobOrWeave, 0u,
         FrameKind::progressive},
        {"bob_or_weave_no_sample_flags", kBobOrWeave, kNone, FrameKind::unknown},
        {"bob_or_weave_interleaved_frame", kBobOrWeave, 0u, FrameKind::interlaced},
        {"bob_or_weave_field1_first", kBobOrWeave | kInterlaceField1First, kVideoFlagField1First,
         FrameKind::interlaced},
        {"bob_or_weave_weave", kBobOrWeave, kVideoFlagWeave, FrameKind::progressive},
        {"bob_or_weave_one_field", kBobOrWeave, kVideoFlagField1, FrameKind::progressive},
        {"bob_only", kInterlaced, kNone, FrameKind::interlaced},
        {"bob_only_field1_first", kInterlaced | kInterlaceField1First, 0u, FrameKind::interlaced},
        {"bob_only_sample_weave_ignored", kInterlaced, kVideoFlagWeave, FrameKind::interlaced},
        {"bob_only_one_field", kInterlaced, kVideoFlagField2, FrameKind::progressive},
        {"weave_only", kInterlaced | kInterlaceDisplayModeWeaveOnly, kNone, FrameKind::progressive},
        {"weave_only_interleaved_frame", kInterlaced | kInterlaceDisplayModeWeaveOnly, 0u,
         FrameKind::progressive},
        {"one_field_per_sample", kInterlaced | kInterlace1FieldPerSample, kNone,
         FrameKind::progressive},
        {"undefined_display_mode", kInterlaced | kInterlaceDisplayModeMask, 0u, FrameKind::unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(frame_kind(c.stream, c.sample), c.kind) << c.name;
}

TEST(FrameKind, SampleFlagsAreAskedForOnlyInAnInterlacedStreamOfWholeFrames) {
    EXPECT_TRUE(sample_flags_matter(kInterlaceIsInterlaced | kInterlaceDisplayModeBobOrWeave));
    EXPECT_TRUE(sample_flags_matter(kInterlaceIsInterlaced));
    EXPECT_FALSE(sample_flags_matter(kInterlaceIsInterlaced | kInterlace1FieldPerSample));
    EXPECT_FALSE(sample_flags_matter(0u));
    EXPECT_FALSE(sample_flags_matter(std::nullopt));
}

}  // namespace
}  // namespace quarv
