// What a stream says of a frame's interlacing, as the platform documents its
// flags, reduced to the engine's FrameKind for auto's choice of method.
//
// The stream's flags are VIDEOINFOHEADER2's dwInterlaceFlags (a
// VIDEOINFOHEADER says nothing); a sample's are the type-specific flags of
// IMediaSample2 (AM_SAMPLE2_PROPERTIES::dwTypeSpecificFlags), which mean
// something only in an interlaced stream. The rules, in order:
// - no stream flags: unknown;
// - the stream is not interlaced (no AMINTERLACE_IsInterlaced): progressive;
// - a sample that holds one field (AM_VIDEO_FLAG_FIELD1 or FIELD2), or a
//   stream of one field per sample: progressive (a field is a picture of its
//   own rows; there is no other field in it to keep apart);
// - display mode "weave only": progressive (the two fields of a sample are
//   shown together, as one picture of one moment);
// - "bob only": interlaced (the fields are shown one after the other, as
//   pictures of two moments);
// - "bob or weave": the sample decides: AM_VIDEO_FLAG_WEAVE progressive,
//   else interlaced; without the sample's flags, unknown;
// - the undefined display mode (both bits): unknown.
// Which field comes first (AMINTERLACE_Field1First, AM_VIDEO_FLAG_FIELD1FIRST)
// does not change the method: the interlaced methods keep each field's
// chroma to its own rows, in either order.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/method_table.h"

namespace quarv {

// VIDEOINFOHEADER2::dwInterlaceFlags.
constexpr uint32_t kInterlaceIsInterlaced = 0x01;
constexpr uint32_t kInterlace1FieldPerSample = 0x02;
constexpr uint32_t kInterlaceField1First = 0x04;
constexpr uint32_t kInterlaceDisplayModeMask = 0xC0;
constexpr uint32_t kInterlaceDisplayModeBobOnly = 0x00;
constexpr uint32_t kInterlaceDisplayModeWeaveOnly = 0x40;
constexpr uint32_t kInterlaceDisplayModeBobOrWeave = 0x80;

// AM_SAMPLE2_PROPERTIES::dwTypeSpecificFlags of a video sample.
constexpr uint32_t kVideoFlagFieldMask = 0x03;  // 0: an interleaved frame
constexpr uint32_t kVideoFlagField1 = 0x01;
constexpr uint32_t kVideoFlagField2 = 0x02;
constexpr uint32_t kVideoFlagField1First = 0x04;
constexpr uint32_t kVideoFlagWeave = 0x08;

// Whether a sample's flags can decide anything in a stream with these flags
// (so that the filter asks a sample for them only then).
constexpr bool sample_flags_matter(std::optional<uint32_t> stream_flags) {
    return stream_flags && (*stream_flags & kInterlaceIsInterlaced) &&
           !(*stream_flags & kInterlace1FieldPerSample);
}

FrameKind frame_kind(std::optional<uint32_t> stream_flags, std::optional<uint32_t> sample_flags);

}  // namespace quarv
