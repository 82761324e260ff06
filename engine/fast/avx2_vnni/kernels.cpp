// The 4- and 6-sample methods over AVX2 with AVX-VNNI, used when the
// processor has both (level avx2_vnni): the dword sums of word pairs in
// vpdpwssd, which multiplies and adds exactly what pmaddwd and paddd did,
// so the bytes are those of the reference as before; every other method
// keeps AVX2's kernel. This file is compiled with -mavx2 -mavxvnni and
// nothing in it runs before the dispatch has seen both on the processor.
#include <cstdlib>
#include <cstring>
#include <type_traits>

#define QUARV_AVX2_NAMESPACE avx2_vnni_ops
#define QUARV_FAST_SUMS_ONLY 1

#include "engine/fast/fast.h"
#include "engine/fast/simd_avx2.h"
#include "engine/kernel_frame.h"
#include "engine/reference/kernel_support.h"
#include "engine/tap_tables.h"

// This level's strategies of the method families (docs/engine.md):
#define QUARV_FAST_TWO_SAMPLES "engine/fast/ssse3/two_samples.inc"
#define QUARV_FAST_TAP_SUMS "engine/fast/avx2_vnni/tap_sums.inc"

namespace quarv::fast::avx2_vnni {

struct Simd : avx2_vnni_ops::Simd {
    // acc + a0 * b0 + a1 * b1 per dword, over signed word pairs.
    static V dot(V acc, V a, V b) { return _mm256_dpwssd_avx_epi32(acc, a, b); }
};

#include "engine/fast/backend.inc"
}  // namespace quarv::fast::avx2_vnni
