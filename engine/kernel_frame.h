// How the kernels of every instruction-set level see one frame pair: plane
// pointers and byte strides, whatever the layouts. Source and destination
// layouts reduce to two chroma forms and three output forms; the swap of U
// and V that tells yv12 from i420, nv12 from nv21 and yuy2 from yvyu is a swap
// of the u and v pointers (every method computes U and V by the same rule).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/frame_contract.h"

namespace quarv {

enum class ChromaForm : int {
    planar = 0,       // u and v are lines of their own planes
    interleaved = 1,  // u and v are bytes of one plane's pairs: sample x at 2x
};
constexpr int kChromaFormCount = 2;

enum class OutputForm : int {
    luma_first = 0,    // packed Y0 C0 Y1 C1: C0 from u, C1 from v (yuy2; yvyu swapped)
    chroma_first = 1,  // packed C0 Y0 C1 Y1 (uyvy)
    planar = 2,        // three planes: luma, u, v (planar 4:2:2)
};
constexpr int kOutputFormCount = 3;

struct KernelFrame {
    ChromaForm chroma_form = ChromaForm::planar;
    OutputForm output_form = OutputForm::luma_first;
    int32_t width = 0, height = 0;  // the picture; width / 2 pairs per row
    const uint8_t* luma = nullptr;
    std::ptrdiff_t luma_stride = 0;
    // Chroma sample x of line j: u[j * u_stride + x] (planar) or
    // u[j * u_stride + 2 * x] (interleaved), likewise v.
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    std::ptrdiff_t u_stride = 0, v_stride = 0;
    // Packed: the frame, out_stride bytes a row. Planar: the luma plane,
    // and the chroma planes out_u, out_v.
    uint8_t* out = nullptr;
    std::ptrdiff_t out_stride = 0;
    uint8_t* out_u = nullptr;
    uint8_t* out_v = nullptr;
    std::ptrdiff_t out_u_stride = 0, out_v_stride = 0;
    // The field-adaptive methods' history area: the previous frame's luma,
    // history_stride bytes a row.
    uint8_t* history = nullptr;
    std::ptrdiff_t history_stride = 0;
};

// A kernel over a frame pair of one chroma form and one output form.
using LayoutKernel = void(const KernelFrame& frame, const KernelParams& params);

// Every layout kernel of one method: [chroma form][output form].
using LayoutKernels = std::array<std::array<LayoutKernel*, kOutputFormCount>, kChromaFormCount>;

// The frame pair a kernel of the fixed table's signature addresses: a
// contiguous YV12 frame (luma stride in_width, V plane then U plane with
// stride in_width >> 1) into YUY2 rows of 2 * out_width bytes, the history
// area in_width bytes a row.
inline KernelFrame contiguous_yv12_frame(uint8_t* dst, const uint8_t* src, uint8_t* history,
                                         int32_t in_width, int32_t out_width, int32_t in_height) {
    KernelFrame f;
    f.width = in_width;
    f.height = in_height;
    const std::ptrdiff_t area = std::ptrdiff_t(luma_plane_bytes(in_width, in_height));
    f.luma = src;
    f.luma_stride = in_width;
    f.v = src + area;
    f.u = src + area + (area >> 2);
    f.u_stride = f.v_stride = in_width >> 1;
    f.out = dst;
    f.out_stride = std::ptrdiff_t(2) * out_width;
    f.history = history;
    f.history_stride = in_width;
    return f;
}

}  // namespace quarv
