// The fast kernels: the same bytes as the reference kernels, in vector code,
// as one kernel table per instruction-set level. Each level's table starts
// as a copy of the level below it (the portable level's is the reference)
// and takes the kernels of its backend that are faster there; MethodTable is
// the table of the widest level the processor runs.
#pragma once

#include <optional>
#include <string_view>

#include "engine/kernel_frame.h"
#include "engine/method_table.h"

namespace quarv::fast {

enum class SimdLevel : int {
    portable = 0,  // the reference kernels
    sse2 = 1,
    avx2 = 2,
    avx512 = 3,  // AVX-512F and AVX-512BW, with the OS saving the ZMM state
};
constexpr int kSimdLevelCount = 4;

// The widest level that this build and this processor support, found once.
SimdLevel best_simd_level();

// The kernels of one level, filled once on first use. A level above
// best_simd_level() gives the table of best_simd_level(): no table holds a
// kernel that the processor cannot run.
const KernelTable& kernel_table(SimdLevel level);

// The layout kernels of one level, by method, chroma form and output form
// (kernel_frame.h); filled once, like kernel_table.
using LayoutTable = std::array<LayoutKernels, kMethodCount>;
const LayoutTable& layout_table(SimdLevel level);

// "portable", "sse2", "avx2", "avx512".
const char* simd_level_name(SimdLevel level);
// The level of that name, whether or not this processor has it.
std::optional<SimdLevel> find_simd_level(std::string_view name);

// Each vector backend (kernels.inc, compiled once per backend) puts its
// kernels into the table that the level below filled, for the methods that
// it makes faster. Only called when the processor has the backend's level.
namespace sse2 {
void override_kernels(KernelTable& table);
}
namespace avx2 {
void override_kernels(KernelTable& table);
}
namespace avx512 {
void override_kernels(KernelTable& table);
}

}  // namespace quarv::fast
