// What quarvconvert takes and gives, as functions over GStreamer's video
// types: which engine layout a format is, why a stream is refused, and what
// the output caps say where the input's do not carry over unchanged.
#pragma once

#include <gst/video/video.h>

#include <optional>
#include <string>

#include "engine/frame_views.h"

namespace quarv::gst {

// The formats of the two pads, in the order the element prefers them (as
// literals, for the pad templates' caps strings and messages).
#define QUARV_GST_SINK_FORMATS "{ I420, YV12, NV12, NV21 }"
#define QUARV_GST_SRC_FORMATS "{ YUY2, UYVY, YVYU, Y42B }"

std::optional<SourceLayout> source_layout(GstVideoFormat format);
std::optional<DestLayout> dest_layout(GstVideoFormat format);

// Why a stream with this input cannot be converted, in words for the user
// ("10-bit samples (I420_10LE)"), or empty when it can.
std::string refusal_reason(const GstVideoInfo& in);

// The output's chroma siting: every row has its own chroma line after the
// vertical upsampling, so the samples sit on the rows (vertically cosited);
// the horizontal siting stays the input's.
GstVideoChromaSite upsampled_chroma_site(GstVideoChromaSite in);

// Caps on one pad as the other pad would have them: the format list of the
// other side, chroma-site as upsampling leaves it (towards the sink: not
// said), every other field as it is.
GstCaps* transform_caps(GstPadDirection direction, GstCaps* caps);

}  // namespace quarv::gst
