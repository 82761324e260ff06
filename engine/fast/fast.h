// The fast kernels: the same bytes as the reference kernels, in vector code,
// as one kernel table per instruction-set level. Each level's table starts
// as a copy of the level below it (the portable level's is the reference)
// and takes the kernels of its backends that are faster there, where the
// processor has them; MethodTable is the table of the widest level the
// processor runs.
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
    // AVX2 with AVX-VNNI (the VEX-coded vpdpwssd): the 4- and 6-sample sums
    // fused. Processors with AVX-512 have it or not (Skylake-SP has not,
    // Zen 5 has); their avx512 level is over this one where they have it.
    avx2_vnni = 3,
    // AVX-512F and AVX-512BW, with the OS saving the ZMM state; the 4- and
    // 6-sample sums in vpdpwssd where the processor has AVX512-VNNI too, and
    // the luma-guided weights looked up by vpermt2b where it has
    // AVX512-VBMI.
    avx512 = 4,
};
constexpr int kSimdLevelCount = 5;

// The widest level that this build and this processor support, found once.
SimdLevel best_simd_level();
// Whether this build and this processor support the level (every level up
// to the best one but, on some processors, avx2_vnni).
bool has_simd_level(SimdLevel level);
// Whether the avx512 level sums in vpdpwssd here (AVX512-VNNI).
bool has_avx512_vnni();
// Whether the processor runs 512-bit byte shuffles at the rate of 256-bit
// ones, so that the avx512 level's kernels of the methods that do little
// but interleave beat AVX2's: AMD's processors of family 26 (Zen 5) and
// later, where it was measured. Intel's processors so far put 512-bit
// shuffles on one port (on Skylake-SP those kernels measured slower), and
// on processors not measured AVX2's kernels stay.
bool fast_512bit_shuffles();

// The kernels of one level, filled once on first use. A level the
// processor lacks gives the table of the highest level below it that it
// has (above best_simd_level(), that of best_simd_level()): no table holds
// a kernel that the processor cannot run.
const KernelTable& kernel_table(SimdLevel level);
// The table of a level as a processor like this one has it without what the
// level takes beyond its own backend (avx512_vnni's and avx512_vbmi's
// kernels at avx512): the kernels that processors with the level and no
// more run (Skylake-SP), for the tests. The same as kernel_table(level) where there is nothing
// beyond.
const KernelTable& plain_kernel_table(SimdLevel level);

// The layout kernels of one level, by method, display mode, chroma form and
// output form (kernel_frame.h); filled once, like kernel_table. Every
// method has an entry for every display mode, so that a level can take
// another level's kernel for one mode without a choice made per frame. (The
// one choice an entry makes per frame is by the frame's address: avx512's
// rows_32_off, kernels_avx512.cpp.)
using LayoutTable = std::array<std::array<LayoutKernels, kDisplayModeCount>, kMethodCount>;
const LayoutTable& layout_table(SimdLevel level);
inline LayoutKernel* layout_kernel(SimdLevel level, uint32_t method, int32_t display_mode,
                                   ChromaForm chroma, OutputForm output) {
    return layout_table(
        level)[method][std::size_t(display_mode)][std::size_t(chroma)][std::size_t(output)];
}

// "portable", "sse2", "avx2", "avx2_vnni", "avx512".
const char* simd_level_name(SimdLevel level);
// The level of that name, whether or not this processor has it.
std::optional<SimdLevel> find_simd_level(std::string_view name);

// Each vector backend (kernels.inc, compiled once per backend and per
// chroma and output form: the variants v<chroma><output>) puts its kernels
// into the tables that the level below filled, for the methods that it makes
// faster. Only called when the processor has the backend's instructions:
// avx2_vnni's at level avx2_vnni, avx512's and then (with AVX512-VNNI)
// avx512_vnni's and (with AVX512-VBMI) avx512_vbmi's at level avx512.
#define QUARV_LAYOUT_VARIANT(variant)                 \
    namespace variant {                               \
    void override_layout_kernels(LayoutTable& table); \
    }
#define QUARV_FAST_BACKEND(isa)                                                                    \
    namespace isa {                                                                                \
    void override_kernels(KernelTable& table);                                                     \
    QUARV_LAYOUT_VARIANT(v00)                                                                      \
    QUARV_LAYOUT_VARIANT(v01)                                                                      \
    QUARV_LAYOUT_VARIANT(v02)                                                                      \
    QUARV_LAYOUT_VARIANT(v10)                                                                      \
    QUARV_LAYOUT_VARIANT(v11)                                                                      \
    QUARV_LAYOUT_VARIANT(v12)                                                                      \
    constexpr void (*const kLayoutVariants[])(LayoutTable&) = {                                    \
        v00::override_layout_kernels, v01::override_layout_kernels, v02::override_layout_kernels,  \
        v10::override_layout_kernels, v11::override_layout_kernels, v12::override_layout_kernels}; \
    }
QUARV_FAST_BACKEND(sse2)
QUARV_FAST_BACKEND(avx2)
QUARV_FAST_BACKEND(avx512)
QUARV_FAST_BACKEND(avx2_vnni)
QUARV_FAST_BACKEND(avx512_vnni)
QUARV_FAST_BACKEND(avx512_vbmi)
#undef QUARV_FAST_BACKEND
#undef QUARV_LAYOUT_VARIANT

}  // namespace quarv::fast
