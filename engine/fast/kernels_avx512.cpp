// The fast kernels over AVX-512BW, used when the processor has it and the
// operating system keeps the 512-bit registers. This file is compiled with
// -mavx512f -mavx512bw and nothing in it runs before the dispatch has seen
// both on the processor.
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/fast/fast.h"
#include "engine/kernel_frame.h"
#include "engine/fast/simd_avx512.h"
#include "engine/luma_weights.h"
#include "engine/reference/kernel_support.h"
#include "engine/tap_tables.h"

#if QUARV_CHROMA_FORM == 0 && QUARV_OUTPUT_FORM == 0
namespace quarv::fast::avx2::v00 {
ConversionKernel convert_i_2s_f_adapt_alt;
}  // namespace quarv::fast::avx2::v00
#endif

namespace quarv::fast::avx512 {
namespace QUARV_VARIANT_NAMESPACE {
#include "engine/fast/kernels.inc"

namespace {

// The kernels that gain from 512-bit vectors: those with many operations
// per byte (the 4- and 6-sample sums, the luma-guided weights, the
// field-adaptive decisions). Where a row is little more than loads,
// interleaves and stores, the wider interleave (a 4x4 transpose of 128-bit
// lanes per step) and the stores cost more than they save, and those
// methods keep AVX2's kernels at this level (measured at 1920x1080 on
// Skylake-SP).
bool faster_than_avx2(MethodIndex method) {
    switch (method) {
        case MethodIndex::p_1sample:
        case MethodIndex::p_2samples:
        case MethodIndex::i_1sample:
        case MethodIndex::i_2samples:
        case MethodIndex::i_2samples_alt:
            return false;
        default:
            return true;
    }
}

// Method 15 in "hide" does no more per pair than method 7 (and the history
// copy): AVX2's kernel there, this backend's in the modes that show the
// detections.
bool faster_than_avx2_in(MethodIndex method, int32_t display_mode) {
    if (method == MethodIndex::i_2s_f_adapt_alt) return display_mode != kDisplayHide;
    return faster_than_avx2(method);
}

#if QUARV_CHROMA_FORM == 0 && QUARV_OUTPUT_FORM == 0
// The fixed table has one entry a method, so method 15's choice by display
// mode is made per frame there.
void convert_i_2s_f_adapt_alt_shown_wide(uint8_t* dst, const uint8_t* src, uint8_t* history,
                                         int32_t in_width, int32_t out_width, int32_t in_height) {
    KernelParams params;
    std::memcpy(&params, history + plane_bytes(in_width, in_height), sizeof params);
    if (faster_than_avx2_in(MethodIndex::i_2s_f_adapt_alt, params.display_mode))
        convert_i_2s_f_adapt_alt(dst, src, history, in_width, out_width, in_height);
    else
        avx2::v00::convert_i_2s_f_adapt_alt(dst, src, history, in_width, out_width, in_height);
}
#endif

}  // namespace

void override_layout_kernels(LayoutTable& table) {
    put_layout_kernels(table, faster_than_avx2_in);
}

}  // namespace QUARV_VARIANT_NAMESPACE

#if QUARV_CHROMA_FORM == 0 && QUARV_OUTPUT_FORM == 0
void override_kernels(KernelTable& table) {
    QUARV_VARIANT_NAMESPACE::put_kernels(table, QUARV_VARIANT_NAMESPACE::faster_than_avx2);
    table[std::size_t(MethodIndex::i_2s_f_adapt_alt)] =
        QUARV_VARIANT_NAMESPACE::convert_i_2s_f_adapt_alt_shown_wide;
}
#endif

}  // namespace quarv::fast::avx512
