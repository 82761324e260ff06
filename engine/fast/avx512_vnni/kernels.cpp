// The 4- and 6-sample methods over AVX-512BW with AVX512-VNNI, used at level
// avx512 when the processor has it: the dword sums of word pairs in
// vpdpwssd, which multiplies and adds exactly what vpmaddwd and vpaddd did,
// so the bytes are those of the reference as before; every other method
// keeps the avx512 backend's kernel. This file is compiled with -mavx512f
// -mavx512bw -mavx512vnni and nothing in it runs before the dispatch has
// seen all three on the processor (and the OS keeping the ZMM state).
#include <cstdlib>
#include <cstring>
#include <type_traits>

#define QUARV_AVX512_NAMESPACE avx512_vnni_ops
#define QUARV_FAST_SUMS_ONLY 1

#include "engine/fast/fast.h"
#include "engine/fast/simd_avx512.h"
#include "engine/kernel_frame.h"
#include "engine/reference/kernel_support.h"
#include "engine/tap_tables.h"

// This level's strategies of the method families (docs/engine.md):
#define QUARV_FAST_TWO_SAMPLES "engine/fast/ssse3/two_samples.inc"
#define QUARV_FAST_TAP_SUMS "engine/fast/avx512_vnni/tap_sums.inc"

namespace quarv::fast::avx512_vnni {

struct Simd : avx512_vnni_ops::Simd {
    // acc + a0 * b0 + a1 * b1 per dword, over signed word pairs.
    static V dot(V acc, V a, V b) { return _mm512_dpwssd_epi32(acc, a, b); }
};

#include "engine/fast/backend.inc"
}  // namespace quarv::fast::avx512_vnni
