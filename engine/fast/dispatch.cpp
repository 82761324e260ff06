// The kernel table of each instruction-set level, filled once from the
// processor: the reference kernels, then each backend the processor has over
// the level below it.
#include <array>

#if defined(QUARV_FAST_AVX2)
#include <cpuid.h>
#endif

#include "engine/fast/fast.h"
#include "engine/reference/reference.h"

#if defined(__SSE2__) || defined(QUARV_FAST_SSE2_RUNTIME)
#define QUARV_FAST_SSE2 1
#endif

namespace quarv::fast {

namespace {

// What the processor (and the operating system) offer, found once.
struct Features {
    bool sse2 = false, avx2 = false, avx_vnni = false, avx512 = false, avx512_vnni = false;
    bool avx512_vbmi = false;
    bool fast_512bit_shuffles = false;  // (fast.h)
};

#if defined(QUARV_FAST_AVX2)
// CPUID leaf 7, subleaf `sub`, if the processor has it.
bool leaf7(unsigned sub, unsigned& a, unsigned& b, unsigned& c, unsigned& d) {
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, sub, a, b, c, d);
    return true;
}
#endif

#if defined(QUARV_FAST_AVX512)
// AVX-512F and AVX-512BW on the processor, and the operating system saving
// the opmask and all 512 bits of the vector registers on a context switch
// (XCR0 bits 1, 2, 5, 6 and 7): without the latter the instructions fault or
// lose state, so a processor that has them but an OS (or emulator) that does
// not enable them gets AVX2. `vnni`, `vbmi`: AVX512-VNNI, AVX512-VBMI as
// well.
bool has_avx512bw(bool& vnni, bool& vbmi) {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    if (!(c & (1u << 27))) return false;  // OSXSAVE: XGETBV is usable
    unsigned xcr0_lo, xcr0_hi;
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
    (void)xcr0_hi;
    if ((xcr0_lo & 0xE6u) != 0xE6u) return false;
    if (!leaf7(0, a, b, c, d)) return false;
    vnni = c & (1u << 11);                        // AVX512_VNNI
    vbmi = c & (1u << 1);                         // AVX512_VBMI
    return (b & (1u << 16)) && (b & (1u << 30));  // AVX512F, AVX512BW
}
#endif

#if defined(QUARV_FAST_AVX512)
// The processor's family (base plus extended, as CPUID leaf 1 gives it) if
// it is AMD's, else 0.
int amd_family() {
    unsigned a, b, c, d;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return 0;
    if (b != 0x68747541u || d != 0x69746E65u || c != 0x444D4163u) return 0;  // "AuthenticAMD"
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    const int base = int((a >> 8) & 0xF);
    return base == 0xF ? base + int((a >> 20) & 0xFF) : base;
}
#endif

Features detect() {
    Features f;
#if defined(__SSE2__)
    f.sse2 = true;
#elif defined(QUARV_FAST_SSE2)
    __builtin_cpu_init();
    f.sse2 = __builtin_cpu_supports("sse2");
#endif
#if defined(QUARV_FAST_AVX2)
    __builtin_cpu_init();
    f.avx2 = f.sse2 && __builtin_cpu_supports("avx2");  // (with the OS saving the YMM state)
    unsigned a, b, c, d;
    f.avx_vnni = f.avx2 && leaf7(1, a, b, c, d) && (a & (1u << 4));  // AVX_VNNI
#endif
#if defined(QUARV_FAST_AVX512)
    bool vnni = false, vbmi = false;
    f.avx512 = f.avx2 && has_avx512bw(vnni, vbmi);
    f.avx512_vnni = f.avx512 && vnni;
    f.avx512_vbmi = f.avx512 && vbmi;
    f.fast_512bit_shuffles = f.avx512 && amd_family() >= 26;
#endif
    return f;
}

const Features& features() {
    static const Features f = detect();
    return f;
}

// The backends of each level, in the order they fill its table, each with
// the feature that it needs beyond the level's own; none for the portable
// level and for a backend that this build does not have.
using LayoutBackend = void (*)(LayoutTable&);
struct Backend {
    void (*kernels)(KernelTable&);
    const LayoutBackend* variants;  // kChromaFormCount * kOutputFormCount of them
    bool Features::*needs;
};
struct LevelBackends {
    Backend list[3];
    bool Features::*level;  // what the level needs (null: the portable level)
};
constexpr LevelBackends kBackends[kSimdLevelCount] = {
    {{}, nullptr},
#if defined(QUARV_FAST_SSE2)
    {{{sse2::override_kernels, sse2::kLayoutVariants, &Features::sse2}}, &Features::sse2},
#else
    {{}, &Features::sse2},
#endif
#if defined(QUARV_FAST_AVX2)
    {{{avx2::override_kernels, avx2::kLayoutVariants, &Features::avx2}}, &Features::avx2},
    {{{avx2_vnni::override_kernels, avx2_vnni::kLayoutVariants, &Features::avx_vnni}},
     &Features::avx_vnni},
#else
    {{}, &Features::avx2},   {{}, &Features::avx_vnni},
#endif
#if defined(QUARV_FAST_AVX512)
    {{{avx512::override_kernels, avx512::kLayoutVariants, &Features::avx512},
      {avx512_vnni::override_kernels, avx512_vnni::kLayoutVariants, &Features::avx512_vnni},
      {avx512_vbmi::override_kernels, avx512_vbmi::kLayoutVariants, &Features::avx512_vbmi}},
     &Features::avx512},
#else
    {{}, &Features::avx512},
#endif
};

bool level_usable(int l) {
    const auto need = kBackends[l].level;
    return !need || features().*need;
}

using LevelTables = std::array<KernelTable, kSimdLevelCount>;

// Whether a level's backend fills its tables here; `plain`: as on a processor
// that has no more than the level needs (without the level's other backends).
bool backend_usable(int l, const Backend& b, bool plain) {
    return features().*b.needs && (!plain || b.needs == kBackends[l].level);
}

// Every level's table; a level the processor lacks copies the one below.
LevelTables fill_tables(bool plain) {
    LevelTables tables;
    KernelTable table = ReferenceMethodTable;
    for (int l = 0; l < kSimdLevelCount; ++l) {
        if (level_usable(l))
            for (const Backend& b : kBackends[l].list)
                if (b.kernels && backend_usable(l, b, plain)) b.kernels(table);
        tables[std::size_t(l)] = table;
    }
    return tables;
}

using LevelLayoutTables = std::array<LayoutTable, kSimdLevelCount>;

// As fill_tables: the reference in every entry, then each level the
// processor has over the level below it.
LevelLayoutTables fill_layout_tables() {
    LayoutTable table;
    for (int m = 0; m < kMethodCount; ++m)
        for (auto& mode : table[std::size_t(m)])
            for (auto& forms : mode) forms.fill(reference::layout_kernel(uint32_t(m)));
    LevelLayoutTables tables;
    for (int l = 0; l < kSimdLevelCount; ++l) {
        if (level_usable(l))
            for (const Backend& b : kBackends[l].list)
                if (b.variants && backend_usable(l, b, false))
                    for (int v = 0; v < kChromaFormCount * kOutputFormCount; ++v)
                        b.variants[v](table);
        tables[std::size_t(l)] = table;
    }
    return tables;
}

constexpr const char* kLevelNames[kSimdLevelCount] = {"portable", "sse2", "avx2", "avx2_vnni",
                                                      "avx512"};

}  // namespace

SimdLevel best_simd_level() {
    static const SimdLevel best = [] {
        int l = kSimdLevelCount - 1;
        while (l > 0 && !level_usable(l)) --l;
        return SimdLevel(l);
    }();
    return best;
}

bool has_simd_level(SimdLevel level) {
    const int l = int(level);
    return l >= 0 && l < kSimdLevelCount && level_usable(l);
}

bool has_avx512_vnni() {
    return features().avx512_vnni;
}

bool fast_512bit_shuffles() {
    return features().fast_512bit_shuffles;
}

const KernelTable& kernel_table(SimdLevel level) {
    static const LevelTables tables = fill_tables(false);
    return tables[std::size_t(level)];
}

const KernelTable& plain_kernel_table(SimdLevel level) {
    static const LevelTables tables = fill_tables(true);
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
