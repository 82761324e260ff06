// Y4M's frame rate and pixel aspect from what DirectShow gives: a frame
// duration in units of 100 ns, and a picture aspect ratio.
#pragma once

#include <cstdint>
#include <optional>

#include "cli/y4m_reader.h"

namespace quarv::cli {

// The frame rate whose frame duration, rounded to 100 ns as DirectShow keeps
// it, is the one given: a whole rate (25:1) or one of the 1000:1001 family
// (30000:1001 for 333667 or 333666) when one is within a unit of it, else
// 10000000:duration in lowest terms. None for a duration of 0 or less.
std::optional<Ratio> frame_rate_from_duration(int64_t duration_100ns);

// The pixel aspect of a width x height picture shown at picture_x:picture_y,
// in lowest terms; 0:0 ("unknown") when either part of the picture aspect is
// 0 or the result does not fit 32 bits.
Ratio pixel_aspect(uint32_t picture_x, uint32_t picture_y, int32_t width, int32_t height);

}  // namespace quarv::cli
