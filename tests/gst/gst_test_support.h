// What the element's tests share: GStreamer started once with quarvconvert
// registered, a random 4:2:0 picture, GStreamer buffers of it in each
// input format, output buffers read back into planar 4:2:2, and the engine's
// own conversion of a sequence of pictures to compare with.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <vector>

#include "engine/frame_contract.h"

namespace quarv::gst_test {

// gst_init and the element registered (no plugin loaded); safe to call often.
void start_gstreamer();

// 8-bit 4:2:0 planes, tightly packed.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
};
Picture random_picture(int width, int height, uint32_t seed);

// 4:2:2 planes, tightly packed: what every output format holds.
struct Planes422 {
    std::vector<uint8_t> y, u, v;
    bool operator==(const Planes422& o) const { return y == o.y && u == o.u && v == o.v; }
};

// A buffer of the picture in an input format, with GStreamer's default
// strides for it, or with every row extra_stride bytes longer and the
// layout in a video meta; row padding holds 0xEE.
GstBuffer* input_buffer(GstVideoFormat format, const Picture& picture, int extra_stride = 0);
// An output buffer of an output format, read back.
Planes422 read_output(GstBuffer* buffer, GstVideoFormat format, int width, int height);

// The engine's output for each picture of a sequence converted in order by
// one Converter with one method.
std::vector<Planes422> engine_output(const std::vector<Picture>& pictures, uint32_t method,
                                     const KernelParams& params = kDefaultKernelParams);

}  // namespace quarv::gst_test
