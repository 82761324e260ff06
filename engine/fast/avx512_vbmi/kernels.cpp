// The luma-guided methods over AVX-512BW with AVX512-VBMI, used at level
// avx512 when the processor has it: the avx512 backend's rows with the
// weights looked up by vpermt2b (avx512_vbmi/luma_bytes.h); every other
// method keeps the avx512 backend's kernel. This file is compiled with
// -mavx512f -mavx512bw -mavx512vbmi and nothing in it runs before the
// dispatch has seen all three on the processor (and the OS keeping the ZMM
// state).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#define QUARV_AVX512_NAMESPACE avx512_vbmi_ops
#define QUARV_FAST_LUMA_ONLY 1

#include "engine/fast/fast.h"
#include "engine/fast/simd_avx512.h"
#include "engine/fast/avx512_vbmi/luma_bytes.h"
#include "engine/kernel_frame.h"
#include "engine/luma_weights.h"
#include "engine/reference/kernel_support.h"

// This level's strategies of the method families (docs/engine.md):
#define QUARV_FAST_TWO_SAMPLES "engine/fast/ssse3/two_samples.inc"
#define QUARV_FAST_LUMA_ROWS "engine/fast/avx512/luma_rows.inc"

namespace quarv::fast::avx512_vbmi {

struct Simd : avx512_vbmi_ops::Simd {
    using Luma = avx512_vbmi_ops::LumaVbmi;
};

#include "engine/fast/backend.inc"
}  // namespace quarv::fast::avx512_vbmi
