// The kernel table of each instruction-set level, filled once from the
// processor: the reference kernels, then each backend the processor has over
// the level below it.
#include <array>

#if defined(QUARV_FAST_AVX512)
#include <cpuid.h>
#endif

#include "engine/fast/fast.h"
#include "engine/reference/reference.h"

#if defined(__SSE2__) || defined(QUARV_FAST_SSE2_RUNTIME)
#define QUARV_FAST_SSE2 1
#endif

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

// Each level's backend; null for the portable level and for a level this
// build has no backend for.
constexpr void (*const kBackends[kSimdLevelCount])(KernelTable&) = {
    nullptr,
#if defined(QUARV_FAST_SSE2)
    sse2::override_kernels,
#else
    nullptr,
#endif
#if defined(QUARV_FAST_AVX2)
    avx2::override_kernels,
#else
    nullptr,
#endif
#if defined(QUARV_FAST_AVX512)
    avx512::override_kernels,
#else
    nullptr,
#endif
};

using LevelTables = std::array<KernelTable, kSimdLevelCount>;

// Every level's table; those above the best level copy the best one.
LevelTables fill_tables() {
    const int best = int(best_simd_level());
    LevelTables tables;
    KernelTable table = ReferenceMethodTable;
    for (int l = 0; l < kSimdLevelCount; ++l) {
        if (l <= best && kBackends[l]) kBackends[l](table);
        tables[std::size_t(l)] = table;
    }
    return tables;
}

// Each level's layout backends (one a chroma and output form); null as in
// kBackends.
using LayoutBackend = void (*)(LayoutTable&);
struct LevelLayoutBackends {
    const LayoutBackend* variants;  // kChromaFormCount * kOutputFormCount of them, or null
};
constexpr LevelLayoutBackends kLayoutBackends[kSimdLevelCount] = {
    {nullptr},
#if defined(QUARV_FAST_SSE2)
    {sse2::kLayoutVariants},
#else
    {nullptr},
#endif
#if defined(QUARV_FAST_AVX2)
    {avx2::kLayoutVariants},
#else
    {nullptr},
#endif
#if defined(QUARV_FAST_AVX512)
    {avx512::kLayoutVariants},
#else
    {nullptr},
#endif
};

using LevelLayoutTables = std::array<LayoutTable, kSimdLevelCount>;

// As fill_tables: the reference in every entry, then each level the
// processor has over the level below it.
LevelLayoutTables fill_layout_tables() {
    const int best = int(best_simd_level());
    LayoutTable table;
    for (int m = 0; m < kMethodCount; ++m)
        for (auto& mode : table[std::size_t(m)])
            for (auto& forms : mode) forms.fill(reference::layout_kernel(uint32_t(m)));
    LevelLayoutTables tables;
    for (int l = 0; l < kSimdLevelCount; ++l) {
        if (l <= best && kLayoutBackends[l].variants)
            for (int v = 0; v < kChromaFormCount * kOutputFormCount; ++v)
                kLayoutBackends[l].variants[v](table);
        tables[std::size_t(l)] = table;
    }
    return tables;
}

constexpr const char* kLevelNames[kSimdLevelCount] = {"portable", "sse2", "avx2", "avx512"};

}  // namespace

SimdLevel best_simd_level() {
    static const SimdLevel best = detect();
    return best;
}

const KernelTable& kernel_table(SimdLevel level) {
    static const LevelTables tables = fill_tables();
    return tables[std::size_t(level)];
}

const LayoutTable& layout_table(SimdLevel level) {
    static const LevelLayoutTables tables = fill_layout_tables();
    return tables[std::size_t(level)];
}

const char* simd_level_name(SimdLevel level) {
    const int l = int(level);
    return l >= 0 && l < kSimdLevelCount ? kLevelNames[l] : "unknown";
}

std::optional<SimdLevel> find_simd_level(std::string_view name) {
    for (int l = 0; l < kSimdLevelCount; ++l)
        if (name == kLevelNames[l]) return SimdLevel(l);
    return std::nullopt;
}

}  // namespace quarv::fast
