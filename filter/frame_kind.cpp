#include "filter/frame_kind.h"

namespace quarv {

FrameKind frame_kind(std::optional<uint32_t> stream_flags, std::optional<uint32_t> sample_flags) {
    if (!stream_flags) return FrameKind::unknown;
    if (!(*stream_flags & kInterlaceIsInterlaced)) return FrameKind::progressive;
    if (*stream_flags & kInterlace1FieldPerSample) return FrameKind::progressive;
    if (sample_flags && (*sample_flags & kVideoFlagFieldMask) != 0) return FrameKind::progressive;
    switch (*stream_flags & kInterlaceDisplayModeMask) {
        case kInterlaceDisplayModeWeaveOnly:
            return FrameKind::progressive;
        case kInterlaceDisplayModeBobOnly:
            return FrameKind::interlaced;
        case kInterlaceDisplayModeBobOrWeave:
            if (!sample_flags) return FrameKind::unknown;
            return (*sample_flags & kVideoFlagWeave) ? FrameKind::progressive
                                                     : FrameKind::interlaced;
        default:
            return FrameKind::unknown;
    }
}

}  // namespace quarv
