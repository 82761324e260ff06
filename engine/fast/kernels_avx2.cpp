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

// This level's strategies of the method families (docs/engine.md):
#define QUARV_FAST_TWO_SAMPLES "engine/fast/ssse3/two_samples.inc"
#define QUARV_FAST_TAP_SUMS "engine/fast/avx2/tap_sums.inc"
#define QUARV_FAST_LUMA_ROWS "engine/fast/avx2/luma_rows.inc"
#define QUARV_FAST_FIELD_ROWS "engine/fast/avx2/field_rows.inc"

namespace quarv::fast::avx2 {
// Every AVX2 kernel is faster than the SSE2 one.
#include "engine/fast/backend.inc"
}  // namespace quarv::fast::avx2
