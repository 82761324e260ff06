// The fast kernels over AVX-512BW, used when the processor has it and the
// operating system keeps the 512-bit registers. This file is compiled with
// -mavx512f -mavx512bw and nothing in it runs before the dispatch has seen
// both on the processor.
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/fast/fast.h"
#include "engine/fast/simd_avx512.h"
#include "engine/luma_weights.h"
#include "engine/reference/kernel_support.h"
#include "engine/tap_tables.h"

namespace quarv::fast::avx512 {
#include "engine/fast/kernels.inc"
}  // namespace quarv::fast::avx512
