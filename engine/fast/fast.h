// The fast kernels: the same bytes as the reference kernels, in vector code.
// Each kernel below picks, per call, the widest instruction set the
// processor offers (AVX-512BW, else AVX2, else SSE2) or, where the build has
// none of them, the reference kernel itself. MethodTable points at these.
#pragma once

#include "engine/frame_contract.h"

namespace quarv::fast {

enum class SimdLevel : int {
    portable = 0,  // the reference kernels
    sse2 = 1,
    avx2 = 2,
    avx512 = 3,  // AVX-512F and AVX-512BW, with the OS saving the ZMM state
};

// The widest level that this build and this processor support.
SimdLevel best_simd_level();
// The level the kernels use now: best_simd_level() unless overridden.
SimdLevel simd_level();
// For tests and benchmarks: use at most this level (a level above
// best_simd_level() is lowered to it). Not meant to be called while frames
// are being converted on another thread.
void set_simd_level(SimdLevel level);
const char* simd_level_name(SimdLevel level);

#define QUARV_FAST_KERNEL(name)                                                     \
    void name(uint8_t* dst, const uint8_t* src, uint8_t* history, int32_t in_width, \
              int32_t out_width, int32_t in_height)

QUARV_FAST_KERNEL(convert_p_1sample);
QUARV_FAST_KERNEL(convert_p_2samples);
QUARV_FAST_KERNEL(convert_p_4samples);
QUARV_FAST_KERNEL(convert_p_6samples);
QUARV_FAST_KERNEL(convert_p_2s_luma);
QUARV_FAST_KERNEL(convert_i_1sample);
QUARV_FAST_KERNEL(convert_i_2samples);
QUARV_FAST_KERNEL(convert_i_2samples_alt);
QUARV_FAST_KERNEL(convert_i_4samples);
QUARV_FAST_KERNEL(convert_i_4samples_alt);
QUARV_FAST_KERNEL(convert_i_6samples);
QUARV_FAST_KERNEL(convert_i_6samples_alt);
QUARV_FAST_KERNEL(convert_i_2s_luma);
QUARV_FAST_KERNEL(convert_i_2s_luma_alt);
QUARV_FAST_KERNEL(convert_i_2s_f_adapt);
QUARV_FAST_KERNEL(convert_i_2s_f_adapt_alt);

#undef QUARV_FAST_KERNEL

}  // namespace quarv::fast
