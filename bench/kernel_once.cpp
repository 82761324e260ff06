// Converts one frame with one method at one instruction-set level, for
// instruction counting under callgrind (scripts/bench_instructions.sh):
//   quarv_kernel_once METHOD LEVEL [WIDTH HEIGHT [DISPLAY_MODE]]
// LEVEL: 0 reference (the portable level), 1 sse2, 2 avx2, 3 avx2_vnni,
// 4 avx512, or the level's name; a level the processor lacks gives the table
// of the highest level below it that it has (under valgrind, which offers
// neither AVX-512 nor AVX-VNNI, 3 and 4 run as avx2).
// The frame is textured luma with a moving block, as in the benchmark.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "engine/fast/fast.h"

int main(int argc, char** argv) {
    using namespace quarv;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s METHOD LEVEL [WIDTH HEIGHT [DISPLAY_MODE]]\n", argv[0]);
        return 2;
    }
    const int method = std::atoi(argv[1]);
    const std::optional<fast::SimdLevel> named = fast::find_simd_level(argv[2]);
    char* end = nullptr;
    const long number = std::strtol(argv[2], &end, 10);
    if (!named && (*end != '\0' || number < 0 || number >= fast::kSimdLevelCount)) return 2;
    const fast::SimdLevel level =
        std::min(named ? *named : fast::SimdLevel(number), fast::best_simd_level());
    const int32_t w = argc > 4 ? std::atoi(argv[3]) : 1920,
                  h = argc > 4 ? std::atoi(argv[4]) : 1080;
    const int32_t mode = argc > 5 ? std::atoi(argv[5]) : 0;
    if (method < 0 || method >= kMethodCount || w < 2 || h < 2) return 2;
    std::vector<uint8_t> src(std::size_t(input_frame_bytes(w, h)));
    std::vector<uint8_t> dst(std::size_t(output_frame_bytes(w, h)));
    std::vector<uint8_t> history(std::size_t(history_buffer_bytes(w, h)), 0);
    uint32_t seed = 1;
    for (std::size_t i = 0; i < src.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int32_t r = int32_t(i / std::size_t(w)), c = int32_t(i % std::size_t(w));
        const bool block = c > w / 4 && c < w / 2 && r > h / 3 && r < 2 * h / 3;
        src[i] =
            uint8_t(block ? ((r & 1) ? 60 : 190) + (seed >> 28) : 40 + c * 160 / w + (seed >> 27));
    }
    const KernelParams params{32, 32, mode};
    std::memcpy(history.data() + luma_plane_bytes(w, h), &params, sizeof params);
    fast::kernel_table(level)[method](dst.data(), src.data(), history.data(), w, w, h);
    std::printf("%s %s %dx%d pairs %lld\n", kMethodDescriptions[method].name,
                fast::simd_level_name(level), w, h, (long long)(w / 2) * h);
    return dst[dst.size() / 2] == 0x5A ? 1 : 0;  // keep the output alive
}
