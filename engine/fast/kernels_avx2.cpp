// The fast kernels over AVX2, used when the processor has it. This file is
// compiled with -mavx2 and nothing in it runs before the dispatch has seen
// AVX2 on the processor.
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/fast/fast.h"
#include "engine/kernel_frame.h"
#include "engine/fast/simd_avx2.h"
#include "engine/luma_weights.h"
#include "engine/reference/kernel_support.h"
#include "engine/tap_tables.h"

namespace quarv::fast::avx2 {
namespace QUARV_VARIANT_NAMESPACE {
#include "engine/fast/kernels.inc"

void override_layout_kernels(LayoutTable& table) {
    put_layout_kernels(table);
}
}  // namespace QUARV_VARIANT_NAMESPACE

// Every AVX2 kernel is faster than the SSE2 one.
#if QUARV_CHROMA_FORM == 0 && QUARV_OUTPUT_FORM == 0
void override_kernels(KernelTable& table) {
    QUARV_VARIANT_NAMESPACE::put_kernels(table);
}
#endif
}  // namespace quarv::fast::avx2
