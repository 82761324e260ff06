// The fast kernels over SSE2, the baseline of x86-64 (and of i686 builds
// that enable it).
#if defined(__SSE2__)

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/fast/fast.h"
#include "engine/fast/simd_sse2.h"
#include "engine/luma_weights.h"
#include "engine/reference/kernel_support.h"
#include "engine/tap_tables.h"

namespace quarv::fast::sse2 {
#include "engine/fast/kernels.inc"

// Every SSE2 kernel is faster than the reference.
void override_kernels(KernelTable& table) {
    put_kernels(table);
}
}  // namespace quarv::fast::sse2

#endif
