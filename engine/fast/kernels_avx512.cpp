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

// This level's strategies of the method families (docs/engine.md):
#define QUARV_FAST_TWO_SAMPLES "engine/fast/ssse3/two_samples.inc"
#define QUARV_FAST_TAP_SUMS "engine/fast/avx512/tap_sums.inc"
#define QUARV_FAST_LUMA_ROWS "engine/fast/avx512/luma_rows.inc"
// (the field-adaptive rows: AVX2's split rows, over this backend's layout,
// avx512/split_rows.h)
#define QUARV_FAST_FIELD_ROWS "engine/fast/avx2/field_rows.inc"

// AVX2's kernels of this inclusion's forms (kernels_avx2.cpp) that frames
// whose luma rows start 32 bytes past a 64-byte boundary take (see
// rows_32_off).
namespace quarv::fast::avx2::QUARV_VARIANT_NAMESPACE {
#define QUARV_FIELD_KERNELS(name)                                        \
    void layout_##name##_mode0(const KernelFrame&, const KernelParams&); \
    void layout_##name##_mode1(const KernelFrame&, const KernelParams&); \
    void layout_##name##_mode2(const KernelFrame&, const KernelParams&); \
    void layout_##name##_mode3(const KernelFrame&, const KernelParams&);
QUARV_FIELD_KERNELS(i_2s_f_adapt)
QUARV_FIELD_KERNELS(i_2s_f_adapt_alt)
#undef QUARV_FIELD_KERNELS
void layout_p_2samples(const KernelFrame&, const KernelParams&);
void layout_i_2samples(const KernelFrame&, const KernelParams&);
void layout_i_2samples_alt(const KernelFrame&, const KernelParams&);
#if QUARV_CHROMA_FORM == 0 && QUARV_OUTPUT_FORM == 0
void convert_i_2s_f_adapt(uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
void convert_i_2s_f_adapt_alt(uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
void convert_p_2samples(uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
void convert_i_2samples(uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
void convert_i_2samples_alt(uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
#endif
}  // namespace quarv::fast::avx2::QUARV_VARIANT_NAMESPACE

namespace quarv::fast::avx512 {
namespace QUARV_VARIANT_NAMESPACE {
#include "engine/fast/kernels.inc"

namespace {

// The kernels that gain from 512-bit vectors: those with many operations
// per byte (the 4- and 6-sample sums, the luma-guided weights, the
// field-adaptive decisions), on every processor. Where a row is little more
// than loads, interleaves and stores (methods 0, 1, 5, 6, 7), the wider
// interleave (a 4x4 transpose of 128-bit lanes per step) gains only where
// the processor runs 512-bit shuffles at the rate of 256-bit ones
// (fast_512bit_shuffles(): measured at 1920x1080 on Zen 5, methods 1, 6, 7
// 10 to 25 % faster, at an L1-resident size up to twice); elsewhere those
// methods keep AVX2's kernels (measured slower at this level on
// Skylake-SP, whose 512-bit shuffles go through one port).
bool faster_than_avx2(MethodIndex method) {
    switch (method) {
        case MethodIndex::p_1sample:
        case MethodIndex::p_2samples:
        case MethodIndex::i_1sample:
        case MethodIndex::i_2samples:
        case MethodIndex::i_2samples_alt:
            return fast_512bit_shuffles();
        default:
            return true;
    }
}

// The layout table's form of faster_than_avx2: the same choice in every
// display mode (the field-adaptive rows here, split rows of 64 pairs with
// the step states and still runs of AVX2's, beat AVX2's in every mode,
// measured at 1920x1080 on Zen 5).
bool faster_than_avx2_in(MethodIndex method, int32_t) {
    return faster_than_avx2(method);
}

// Where every luma row starts 32 bytes past a 64-byte boundary (GStreamer's
// rawvideoparse and imagefreeze hand out such frames), each 64-byte load of
// them straddles two cache lines, which halves the rate of loads, while
// AVX2's 32-byte loads straddle none. The rows whose time is mostly loads
// then run faster at AVX2: such frames take AVX2's kernels for methods 1,
// 6 and 7 (where this level's are taken at all) and for the field-adaptive
// rows in the display modes that read motion ("hide", "both", "frame
// diff"). Measured at 1920x1080 on Zen 5, sources 32 bytes off, x libyuv,
// this level's kernels against AVX2's: methods 1, 6, 7 1.24 / 1.21,
// 1.16 / 1.14, 1.17 / 1.14; method 14 "hide" 2.25 / 2.03, "both"
// 2.16 / 1.98, "frame diff" 2.10 / 1.86, but "field diff" 2.10 / 2.51,
// which keeps this level's, as every other method does (the 4-sample sums
// 1.48 / 2.41). At other offsets both levels' loads straddle and this
// level's kernels stay. Both give the same bytes and leave the same
// history, so a stream's frames may take either.
// (field: a field-adaptive method, whose frames take AVX2's rows in every
// display mode but "field diff".)
bool rows_32_off(const uint8_t* luma, std::ptrdiff_t stride, bool field, int32_t display_mode) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(luma);
    const uintptr_t s = uintptr_t(stride);
    const bool off = a % 32 == 0 && s % 32 == 0 && (a % 64 != 0 || s % 64 != 0);
    return off && !(field && display_mode == kDisplayFieldDiff);
}

// The entry of a method in one display mode (mode < 0: a method made alike
// in every mode), this level's kernel Own or, by rows_32_off, Below.
template <int mode, LayoutKernel* Own, LayoutKernel* Below>
void by_luma_offset(const KernelFrame& frame, const KernelParams& params) {
    const bool below = rows_32_off(frame.luma, frame.luma_stride, mode >= 0, mode);
    (below ? Below : Own)(frame, params);
}

// Method m's entry of `mode` (every mode when mode < 0) takes Below's kernel
// where rows_32_off says, where this level's kernel is in the table.
template <MethodIndex m, int mode, LayoutKernel* Below>
void put_below_at_32(LayoutTable& table) {
    constexpr int own_mode = mode < 0 ? 0 : mode;
    for (int d = 0; d < kDisplayModeCount; ++d) {
        if (mode >= 0 && d != mode) continue;
        auto& entry = table[std::size_t(m)][std::size_t(d)][std::size_t(kChromaForm)]
                           [std::size_t(kOutputForm)];
        if (entry == kModeKernel<m, own_mode>)
            entry = by_luma_offset<mode, kModeKernel<m, own_mode>, Below>;
    }
}

}  // namespace

void override_layout_kernels(LayoutTable& table) {
    put_layout_kernels(table, faster_than_avx2_in);
    namespace below = avx2::QUARV_VARIANT_NAMESPACE;
    put_below_at_32<MethodIndex::p_2samples, -1, below::layout_p_2samples>(table);
    put_below_at_32<MethodIndex::i_2samples, -1, below::layout_i_2samples>(table);
    put_below_at_32<MethodIndex::i_2samples_alt, -1, below::layout_i_2samples_alt>(table);
    put_below_at_32<MethodIndex::i_2s_f_adapt, 0, below::layout_i_2s_f_adapt_mode0>(table);
    put_below_at_32<MethodIndex::i_2s_f_adapt, 1, below::layout_i_2s_f_adapt_mode1>(table);
    put_below_at_32<MethodIndex::i_2s_f_adapt, 2, below::layout_i_2s_f_adapt_mode2>(table);
    put_below_at_32<MethodIndex::i_2s_f_adapt, 3, below::layout_i_2s_f_adapt_mode3>(table);
    put_below_at_32<MethodIndex::i_2s_f_adapt_alt, 0, below::layout_i_2s_f_adapt_alt_mode0>(table);
    put_below_at_32<MethodIndex::i_2s_f_adapt_alt, 1, below::layout_i_2s_f_adapt_alt_mode1>(table);
    put_below_at_32<MethodIndex::i_2s_f_adapt_alt, 2, below::layout_i_2s_f_adapt_alt_mode2>(table);
    put_below_at_32<MethodIndex::i_2s_f_adapt_alt, 3, below::layout_i_2s_f_adapt_alt_mode3>(table);
}

}  // namespace QUARV_VARIANT_NAMESPACE

#if QUARV_CHROMA_FORM == 0 && QUARV_OUTPUT_FORM == 0
namespace {
// The fixed table's form of by_luma_offset (a contiguous frame: the luma at
// src, in_width bytes a row; a field-adaptive method's display mode in the
// history's tail).
template <ConversionMethod Own, ConversionMethod Below, bool Field>
void by_src_offset(uint8_t* dst, const uint8_t* src, uint8_t* history, int32_t in_width,
                   int32_t out_width, int32_t in_height) {
    KernelParams params{};
    if (Field) std::memcpy(&params, history + luma_plane_bytes(in_width, in_height), sizeof params);
    const bool below =
        QUARV_VARIANT_NAMESPACE::rows_32_off(src, in_width, Field, params.display_mode);
    (below ? Below : Own)(dst, src, history, in_width, out_width, in_height);
}
}  // namespace

void override_kernels(KernelTable& table) {
    namespace own = QUARV_VARIANT_NAMESPACE;
    namespace below = avx2::QUARV_VARIANT_NAMESPACE;
    own::put_kernels(table, own::faster_than_avx2);
    auto put = [&](MethodIndex m, ConversionMethod own_kernel, ConversionMethod at_32) {
        ConversionMethod& entry = table[std::size_t(m)];
        if (entry == own_kernel) entry = at_32;
    };
    put(MethodIndex::p_2samples, own::convert_p_2samples,
        by_src_offset<own::convert_p_2samples, below::convert_p_2samples, false>);
    put(MethodIndex::i_2samples, own::convert_i_2samples,
        by_src_offset<own::convert_i_2samples, below::convert_i_2samples, false>);
    put(MethodIndex::i_2samples_alt, own::convert_i_2samples_alt,
        by_src_offset<own::convert_i_2samples_alt, below::convert_i_2samples_alt, false>);
    put(MethodIndex::i_2s_f_adapt, own::convert_i_2s_f_adapt,
        by_src_offset<own::convert_i_2s_f_adapt, below::convert_i_2s_f_adapt, true>);
    put(MethodIndex::i_2s_f_adapt_alt, own::convert_i_2s_f_adapt_alt,
        by_src_offset<own::convert_i_2s_f_adapt_alt, below::convert_i_2s_f_adapt_alt, true>);
}
#endif

}  // namespace quarv::fast::avx512
