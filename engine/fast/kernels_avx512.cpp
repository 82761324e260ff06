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

}  // namespace

void override_layout_kernels(LayoutTable& table) {
    put_layout_kernels(table, faster_than_avx2_in);
}

}  // namespace QUARV_VARIANT_NAMESPACE

#if QUARV_CHROMA_FORM == 0 && QUARV_OUTPUT_FORM == 0
void override_kernels(KernelTable& table) {
    QUARV_VARIANT_NAMESPACE::put_kernels(table, QUARV_VARIANT_NAMESPACE::faster_than_avx2);
}
#endif

}  // namespace quarv::fast::avx512
