// The fast kernels over SSE2, the baseline of x86-64 (and of i686 builds
// that enable it).
#if defined(__SSE2__)

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/fast/fast.h"
#include "engine/kernel_frame.h"
#include "engine/fast/simd_sse2.h"
#include "engine/luma_weights.h"
#include "engine/reference/kernel_support.h"
#include "engine/tap_tables.h"

// This level's strategies of the method families (docs/engine.md):
#define QUARV_FAST_TWO_SAMPLES "engine/fast/sse2/two_samples.inc"
#define QUARV_FAST_TAP_SUMS "engine/fast/sse2/tap_sums.inc"
#define QUARV_FAST_LUMA_ROWS "engine/fast/sse2/luma_rows.inc"
#define QUARV_FAST_FIELD_ROWS "engine/fast/sse2/field_rows.inc"

namespace quarv::fast::sse2 {
// Every SSE2 kernel is faster than the reference.
#include "engine/fast/backend.inc"
}  // namespace quarv::fast::sse2

#endif
