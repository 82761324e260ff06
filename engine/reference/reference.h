// The straightforward kernels: one plain loop per method, written to read like
// the definition of the method. They define every method's output; faster
// kernels must produce the same bytes. Each method has two entries: the
// layout kernel, which takes every chroma and output form (decided per pair,
// as plainly as possible), and the kernel of the fixed table's signature over
// a contiguous YV12 frame and YUY2 rows.
#pragma once

#include <cstring>

#include "engine/frame_contract.h"
#include "engine/kernel_frame.h"
#include "engine/method_table.h"

namespace quarv::reference {

#define QUARV_METHOD(index, name, column, label, family, auto_for) \
    ConversionKernel convert_##name;                               \
    LayoutKernel layout_##name;
#include "engine/method_list.inc"
#undef QUARV_METHOD

// Every method's layout kernel, the same function in every form.
LayoutKernel* layout_kernel(uint32_t method);

}  // namespace quarv::reference

// QUARV_DEFINE_REFERENCE_KERNEL(name, body): defines layout_<name>, whose body
// sees the frames as `f` (detail::FramePair) and the detection settings as
// `params`, and convert_<name> over a contiguous frame, which reads the
// settings from the HistoryBuffer's tail (only for the methods that keep
// history: the others never touch that buffer).
#define QUARV_DEFINE_REFERENCE_KERNEL(name, body)                                                 \
    void layout_##name(const KernelFrame& frame, const KernelParams& params) {                    \
        (void)params;                                                                             \
        const detail::FramePair f(frame);                                                         \
        body;                                                                                     \
    }                                                                                             \
    void convert_##name(uint8_t* dst, const uint8_t* src, uint8_t* history, int32_t in_width,     \
                        int32_t out_width, int32_t in_height) {                                   \
        KernelParams params{};                                                                    \
        if constexpr (keeps_history(uint32_t(MethodIndex::name)))                                 \
            std::memcpy(&params, history + luma_plane_bytes(in_width, in_height), sizeof params); \
        layout_##name(contiguous_yv12_frame(dst, src, history, in_width, out_width, in_height),   \
                      params);                                                                    \
    }
