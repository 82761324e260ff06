// Which instruction set the fast kernels use: found once from the processor,
// kept in one atomic word (read per frame, no lock), overridable by tests.
#include <atomic>
#include <cstring>

#if defined(QUARV_FAST_AVX512)
#include <cpuid.h>
#endif

#include "engine/fast/fast.h"
#include "engine/reference/reference.h"

#define QUARV_DECLARE_KERNELS                                                             \
    QUARV_K(convert_p_1sample)                                                            \
    QUARV_K(convert_p_2samples) QUARV_K(convert_p_4samples) QUARV_K(convert_p_6samples)   \
        QUARV_K(convert_p_2s_luma) QUARV_K(convert_i_1sample) QUARV_K(convert_i_2samples) \
            QUARV_K(convert_i_2samples_alt) QUARV_K(convert_i_4samples)                   \
                QUARV_K(convert_i_4samples_alt) QUARV_K(convert_i_6samples)               \
                    QUARV_K(convert_i_6samples_alt) QUARV_K(convert_i_2s_luma)            \
                        QUARV_K(convert_i_2s_luma_alt) QUARV_K(convert_i_2s_f_adapt)      \
                            QUARV_K(convert_i_2s_f_adapt_alt)

#define QUARV_K(name)                                                               \
    void name(uint8_t* dst, const uint8_t* src, uint8_t* history, int32_t in_width, \
              int32_t out_width, int32_t in_height);
#if defined(__SSE2__) || defined(QUARV_FAST_SSE2_RUNTIME)
#define QUARV_FAST_SSE2 1
namespace quarv::fast::sse2 {
QUARV_DECLARE_KERNELS
}
#endif
#if defined(QUARV_FAST_AVX2)
namespace quarv::fast::avx2 {
QUARV_DECLARE_KERNELS
}
#endif
#if defined(QUARV_FAST_AVX512)
namespace quarv::fast::avx512 {
QUARV_DECLARE_KERNELS
}
#endif
#undef QUARV_K

namespace quarv::fast {

namespace {

#if defined(QUARV_FAST_AVX512)
// AVX-512F and AVX-512BW on the processor, and the operating system saving
// the opmask and all 512 bits of the vector registers on a context switch
// (XCR0 bits 1, 2, 5, 6 and 7): without the latter the instructions fault or
// lose state, so a processor that has them but an OS (or emulator) that does
// not enable them gets AVX2.
bool has_avx512bw() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    if (!(c & (1u << 27))) return false;  // OSXSAVE: XGETBV is usable
    unsigned xcr0_lo, xcr0_hi;
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
    (void)xcr0_hi;
    if ((xcr0_lo & 0xE6u) != 0xE6u) return false;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 16)) && (b & (1u << 30));  // AVX512F, AVX512BW
}
#endif

SimdLevel detect() {
#if defined(QUARV_FAST_AVX512)
    if (has_avx512bw()) return SimdLevel::avx512;
#endif
#if defined(QUARV_FAST_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return SimdLevel::avx2;
#endif
#if defined(__SSE2__)
    return SimdLevel::sse2;
#elif defined(QUARV_FAST_SSE2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2")) return SimdLevel::sse2;
    return SimdLevel::portable;
#else
    return SimdLevel::portable;
#endif
}

std::atomic<int> g_best{-1};
std::atomic<int> g_level{-1};

}  // namespace

SimdLevel best_simd_level() {
    int best = g_best.load(std::memory_order_relaxed);
    if (best < 0) {
        best = int(detect());
        g_best.store(best, std::memory_order_relaxed);
    }
    return SimdLevel(best);
}

SimdLevel simd_level() {
    const int level = g_level.load(std::memory_order_relaxed);
    if (level >= 0) return SimdLevel(level);
    return best_simd_level();
}

void set_simd_level(SimdLevel level) {
    const int best = int(best_simd_level());
    g_level.store(int(level) > best ? best : int(level), std::memory_order_relaxed);
}

const char* simd_level_name(SimdLevel level) {
    switch (level) {
        case SimdLevel::portable:
            return "portable";
        case SimdLevel::sse2:
            return "sse2";
        case SimdLevel::avx2:
            return "avx2";
        case SimdLevel::avx512:
            return "avx512";
    }
    return "unknown";
}

#if defined(QUARV_FAST_AVX2)
#define QUARV_PICK_AVX2(name) \
    case SimdLevel::avx2:     \
        return avx2::name(dst, src, history, in_width, out_width, in_height);
#else
#define QUARV_PICK_AVX2(name)
#endif
#if defined(QUARV_FAST_AVX512)
// The kernels that gain from 512-bit vectors: those with many operations
// per byte (the 4- and 6-sample sums, the luma-guided weights, the
// field-adaptive decisions). Where a
// row is little more than loads, interleaves and stores, the wider
// interleave (a 4x4 transpose of 128-bit lanes per step) and the stores cost
// more than they save, and those kernels stay on AVX2 at this level
// (measured at 1920x1080 on Skylake-SP).
constexpr bool wide_convert_p_1sample(const uint8_t*, int32_t, int32_t) {
    return false;
}
constexpr bool wide_convert_p_2samples(const uint8_t*, int32_t, int32_t) {
    return false;
}
constexpr bool wide_convert_p_4samples(const uint8_t*, int32_t, int32_t) {
    return true;
}
constexpr bool wide_convert_p_6samples(const uint8_t*, int32_t, int32_t) {
    return true;
}
constexpr bool wide_convert_p_2s_luma(const uint8_t*, int32_t, int32_t) {
    return true;
}
constexpr bool wide_convert_i_1sample(const uint8_t*, int32_t, int32_t) {
    return false;
}
constexpr bool wide_convert_i_2samples(const uint8_t*, int32_t, int32_t) {
    return false;
}
constexpr bool wide_convert_i_2samples_alt(const uint8_t*, int32_t, int32_t) {
    return false;
}
constexpr bool wide_convert_i_4samples(const uint8_t*, int32_t, int32_t) {
    return true;
}
constexpr bool wide_convert_i_4samples_alt(const uint8_t*, int32_t, int32_t) {
    return true;
}
constexpr bool wide_convert_i_6samples(const uint8_t*, int32_t, int32_t) {
    return true;
}
constexpr bool wide_convert_i_6samples_alt(const uint8_t*, int32_t, int32_t) {
    return true;
}
constexpr bool wide_convert_i_2s_luma(const uint8_t*, int32_t, int32_t) {
    return true;
}
constexpr bool wide_convert_i_2s_luma_alt(const uint8_t*, int32_t, int32_t) {
    return true;
}
constexpr bool wide_convert_i_2s_f_adapt(const uint8_t*, int32_t, int32_t) {
    return true;
}
// Method 15 in "hide" does no more per pair than method 7 (and the history
// copy): AVX2 there too.
bool wide_convert_i_2s_f_adapt_alt(const uint8_t* history, int32_t in_width, int32_t in_height) {
    const std::size_t area =
        in_width > 0 && in_height > 0 ? std::size_t(in_width) * std::size_t(in_height) : 0;
    KernelParams params;
    std::memcpy(&params, history + area, sizeof params);
    const int32_t mode = params.display_mode;
    return mode == kDisplayBoth || mode == kDisplayFrameDiff || mode == kDisplayFieldDiff;
}
#define QUARV_PICK_AVX512(name)                                                     \
    case SimdLevel::avx512:                                                         \
        if (wide_##name(history, in_width, in_height))                              \
            return avx512::name(dst, src, history, in_width, out_width, in_height); \
        [[fallthrough]];
#else
#define QUARV_PICK_AVX512(name)
#endif
#if defined(QUARV_FAST_SSE2)
#define QUARV_PICK_SSE2(name) \
    case SimdLevel::sse2:     \
        return sse2::name(dst, src, history, in_width, out_width, in_height);
#else
#define QUARV_PICK_SSE2(name)
#endif

#define QUARV_K(name)                                                               \
    void name(uint8_t* dst, const uint8_t* src, uint8_t* history, int32_t in_width, \
              int32_t out_width, int32_t in_height) {                               \
        switch (simd_level()) {                                                     \
            QUARV_PICK_AVX512(name)                                                 \
            QUARV_PICK_AVX2(name)                                                   \
            QUARV_PICK_SSE2(name)                                                   \
            default:                                                                \
                break;                                                              \
        }                                                                           \
        reference::name(dst, src, history, in_width, out_width, in_height);         \
    }
QUARV_DECLARE_KERNELS
#undef QUARV_K

}  // namespace quarv::fast
