// The frame contract shared by every conversion method: how a YV12 input frame
// and a YUY2 output frame are laid out as the kernels address them, the frame
// geometry the kernels receive, the HistoryBuffer with its KernelParams tail,
// and the one kernel signature.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarv {

// The six values recorded when the media types of the two pins are agreed.
// The kernels receive in_width (luma row stride and converted width),
// out_width (output row stride in pixels) and in_height (rows).
struct FrameGeometry {
    int32_t in_height = 0;
    int32_t out_height = 0;
    int32_t in_effective_width = 0;
    int32_t out_effective_width = 0;
    int32_t in_width = 0;
    int32_t out_width = 0;
};

// Three words at history + in_width * in_height, rewritten before every
// kernel call. Only the field-adaptive kernels read them.
struct KernelParams {
    int32_t field_threshold;
    int32_t frame_threshold;
    int32_t display_mode;
};

// The settings' defaults: both thresholds 32, "hide".
inline constexpr KernelParams kDefaultKernelParams = {32, 32, 0};

// Display modes of the field-adaptive kernels.
enum DisplayMode : int32_t {
    kDisplayHide = 0,
    kDisplayBoth = 1,
    kDisplayFrameDiff = 2,
    kDisplayFieldDiff = 3,
};
constexpr int32_t kDisplayModeCount = 4;
// Their names, as options and properties take them.
inline constexpr const char* kDisplayModeNames[kDisplayModeCount] = {"hide", "both", "frame-diff",
                                                                     "field-diff"};

// The HistoryBuffer is in_width * in_height bytes of history area followed
// by this many bytes of tail; the tail begins with KernelParams.
constexpr std::size_t kHistoryTailBytes = 16;

// Every kernel: reads the whole input frame, writes the whole output frame.
// dst: 2 * out_width * in_height bytes; src: in_width * in_height + 2 * P bytes
// with P = (in_width * in_height) >> 2; history: the HistoryBuffer.
// ConversionKernel is the function type, so that `ConversionKernel name;`
// declares a kernel.
using ConversionKernel = void(uint8_t* dst, const uint8_t* src, uint8_t* history, int32_t in_width,
                              int32_t out_width, int32_t in_height);
using ConversionMethod = ConversionKernel*;

// Sizes of the three buffers a kernel touches, in 64-bit arithmetic so that
// no geometry can overflow them. Negative inputs give 0.
constexpr uint64_t luma_plane_bytes(int32_t in_width, int32_t in_height) {
    return (in_width > 0 && in_height > 0) ? uint64_t(in_width) * uint64_t(in_height) : 0;
}
constexpr uint64_t chroma_plane_bytes(int32_t in_width, int32_t in_height) {
    return luma_plane_bytes(in_width, in_height) >> 2;
}
constexpr uint64_t input_frame_bytes(int32_t in_width, int32_t in_height) {
    return luma_plane_bytes(in_width, in_height) + 2 * chroma_plane_bytes(in_width, in_height);
}
constexpr uint64_t output_frame_bytes(int32_t out_width, int32_t height) {
    return (out_width > 0 && height > 0) ? 2 * uint64_t(out_width) * uint64_t(height) : 0;
}
constexpr uint64_t history_buffer_bytes(int32_t in_width, int32_t in_height) {
    return luma_plane_bytes(in_width, in_height) + kHistoryTailBytes;
}

}  // namespace quarv
