// Every fast kernel beside its reference kernel, on each instruction-set
// level this processor offers: random and extreme frames of many sizes, odd
// and even, with spare bytes at the end of output rows, and sequences for the
// field-adaptive methods (history carried from frame to frame). Output and
// history must be identical byte for byte. Buffers are exactly sized heap
// blocks so that the sanitizer build catches any access outside them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/fast/fast.h"
#include "frame_fixture.h"

namespace quarv {
namespace {

using fast::SimdLevel;

// A table under test: a level's, or its plain form (fast.h:
// plain_kernel_table), which processors with the level and no more run.
struct Tables {
    SimdLevel level;
    bool plain;
    const KernelTable& table() const {
        return plain ? fast::plain_kernel_table(level) : fast::kernel_table(level);
    }
    std::string name() const {
        return std::string(fast::simd_level_name(level)) + (plain ? "_plain" : "");
    }
    friend void PrintTo(const Tables& t, std::ostream* os) { *os << t.name(); }
};

// What the frames hold.
enum class Content {
    random,      // uniform bytes
    extremes,    // runs of 0 and 255, chroma lines alternating between them
    smooth,      // gentle gradients (luma guidance away from its folds)
    few_values,  // bytes from {0, 1, 127, 128, 254, 255}: ties and saturation
};

struct Case {
    int method;
    int32_t width, height, out_width;
    Content content;
    uint32_t seed;
    int frames;                 // > 1 for a sequence (field-adaptive methods)
    int32_t display_mode = -1;  // -1: a random one per frame
    // The fast side's frames alternate at random between the fast and the
    // reference kernel on one history, as when the filter's processor
    // level changes mid-stream: each must take over the other's history.
    bool mixed = false;
    // The source of each frame copied to 32, 0, 16, 32, 48, ... bytes past a
    // 64-byte boundary in turn (decoders and GStreamer's elements hand out
    // frames at such offsets; kernels may take other rows at some of them).
    bool shifted = false;
};

std::string describe(const Case& c, const Tables& level) {
    std::ostringstream s;
    s << "method " << c.method << " (" << kMethodDescriptions[c.method].name << "), "
      << level.name() << ", in_width " << c.width << ", in_height " << c.height << ", out_width "
      << c.out_width << ", content " << int(c.content) << ", seed " << c.seed
      << (c.mixed ? ", mixed with the reference" : "") << (c.shifted ? ", shifted" : "");
    return s.str();
}

// A frame's bytes of the chosen content. Sequences move a block of the
// picture by a few pixels per frame and keep the rest static, so that the
// motion detector sees both.
void fill_frame(std::vector<uint8_t>& src, const Case& c, int frame, std::mt19937& rng) {
    const int32_t w = c.width, h = c.height;
    const std::size_t luma = std::size_t(luma_plane_bytes(w, h));
    auto pick = [&]() -> uint8_t {
        switch (c.content) {
            case Content::random:
                return uint8_t(rng());
            case Content::extremes:
                return (rng() & 1) ? 255 : 0;
            case Content::few_values: {
                static const uint8_t v[] = {0, 1, 127, 128, 254, 255};
                return v[rng() % 6];
            }
            case Content::smooth:
                return uint8_t(96 + rng() % 64);
        }
        return 0;
    };
    if (frame == 0 || c.content == Content::random) {
        for (auto& b : src) b = pick();
        if (c.content == Content::extremes) {
            // Long runs, and chroma lines alternating between 0 and 255 so
            // that the 4- and 6-tap sums overshoot both ways.
            for (std::size_t i = 0; i < luma; i += 37) {
                const uint8_t v = (i / 37) & 1 ? 255 : 0;
                for (std::size_t j = i; j < std::min(luma, i + 29); ++j) src[j] = v;
            }
            const int32_t cw = w >> 1;
            if (cw > 0) {
                for (std::size_t i = luma; i < src.size(); ++i)
                    src[i] = ((i - luma) / std::size_t(cw)) & 1 ? 255 : 0;
            }
        }
        if (c.content == Content::smooth) {
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    src[std::size_t(y) * w + x] = uint8_t(64 + (x * 3 + y * 5) % 128 + rng() % 4);
        }
        return;
    }
    // Later frames of a sequence: a band of rows and columns changes, with
    // its content moved sideways; the rest stays as it was.
    if (w == 0 || h == 0) return;
    const int32_t x0 = int32_t(rng() % uint32_t(w)), y0 = int32_t(rng() % uint32_t(h));
    const int32_t bw = 1 + int32_t(rng() % uint32_t(w)), bh = 1 + int32_t(rng() % uint32_t(h));
    const int32_t shift = 1 + frame % 3;
    for (int32_t y = y0; y < std::min(h, y0 + bh); ++y) {
        uint8_t* row = src.data() + std::size_t(y) * w;
        for (int32_t x = std::min(w, x0 + bw) - 1; x >= x0 + shift; --x) row[x] = row[x - shift];
        if (rng() % 4 == 0)
            for (int32_t x = x0; x < std::min(w, x0 + bw); ++x) row[x] = pick();
    }
    for (std::size_t i = luma; i < src.size(); ++i)
        if (rng() % 8 == 0) src[i] = pick();
}

std::string hex(const std::vector<uint8_t>& b, std::size_t at) {
    std::ostringstream s;
    const std::size_t from = at >= 8 ? at - 8 : 0, to = std::min(b.size(), at + 8);
    char buf[8];
    for (std::size_t i = from; i < to; ++i) {
        std::snprintf(buf, sizeof buf, i == at ? "[%02x]" : " %02x ", b[i]);
        s << buf;
    }
    return s.str();
}

// Empty when equal; else where and how they differ.
std::string compare(const char* what, const std::vector<uint8_t>& expected,
                    const std::vector<uint8_t>& actual, int32_t row_bytes) {
    if (expected == actual) return {};
    std::size_t at = 0;
    while (at < expected.size() && expected[at] == actual[at]) ++at;
    std::ostringstream s;
    s << what << " differs first at byte " << at;
    if (row_bytes > 0) s << " (row " << at / row_bytes << ", byte " << at % row_bytes << ")";
    s << "\n  reference: " << hex(expected, at) << "\n  fast:      " << hex(actual, at);
    return s.str();
}

// Runs the case on the reference and on the kernel of `level`'s table.
// Returns an empty string when every frame matches.
std::string run_case(const Case& c, const Tables& level) {
    std::mt19937 rng(c.seed);
    std::vector<uint8_t> src(std::size_t(input_frame_bytes(c.width, c.height)));
    const std::size_t out_size = std::size_t(output_frame_bytes(c.out_width, c.height));
    const std::size_t hist_size = std::size_t(history_buffer_bytes(c.width, c.height));
    std::vector<uint8_t> hist_ref(hist_size, 0), hist_fast(hist_size, 0);
    const KernelTable& table = level.table();
    std::mt19937 which(c.seed ^ 0x5EED);
    for (int frame = 0; frame < c.frames; ++frame) {
        fill_frame(src, c, frame, rng);
        KernelParams params;
        static const int32_t thresholds[] = {0, 1, 2, 5, 32, 100, 255, 254};
        params.field_threshold = rng() % 3 ? thresholds[rng() % 8] : int32_t(rng() % 256);
        params.frame_threshold = rng() % 3 ? thresholds[rng() % 8] : int32_t(rng() % 256);
        params.display_mode = rng() % 9 == 0 ? 7 : int32_t(rng() % 4);
        if (c.display_mode >= 0) params.display_mode = c.display_mode;
        const std::size_t tail = hist_size - kHistoryTailBytes;
        std::memcpy(hist_ref.data() + tail, &params, sizeof params);
        std::memcpy(hist_fast.data() + tail, &params, sizeof params);
        const uint8_t marker = uint8_t(0xA5 + frame);
        std::vector<uint8_t> out_ref(out_size, marker), out_fast(out_size, marker);
        ReferenceMethodTable[c.method](out_ref.data(), src.data(), hist_ref.data(), c.width,
                                       c.out_width, c.height);
        const bool fast_frame = !c.mixed || which() % 2;
        const std::size_t offset =
            test::kSourceOffsets[std::size_t(frame) % std::size(test::kSourceOffsets)];
        test::BlockAt shifted(c.shifted ? src.size() : 0, 0, offset);
        const uint8_t* in = src.data();
        if (c.shifted)
            in = static_cast<uint8_t*>(std::memcpy(shifted.data(), src.data(), src.size()));
        (fast_frame ? table : ReferenceMethodTable)[c.method](out_fast.data(), in, hist_fast.data(),
                                                              c.width, c.out_width, c.height);
        std::string d = compare("output", out_ref, out_fast, 2 * c.out_width);
        if (d.empty()) d = compare("history", hist_ref, hist_fast, c.width);
        if (!d.empty())
            return describe(c, level) + ", frame " + std::to_string(frame) +
                   (fast_frame ? "" : " (by the reference)") + ": " + d;
    }
    return {};
}

// Every level this processor has (avx2_vnni may be missing below avx512),
// and the plain form of a level whose table differs from it.
std::vector<Tables> levels() {
    std::vector<Tables> v;
    for (int l = 0; l < fast::kSimdLevelCount; ++l) {
        if (!fast::has_simd_level(SimdLevel(l))) continue;
        v.push_back({SimdLevel(l), false});
        if (fast::plain_kernel_table(SimdLevel(l)) != fast::kernel_table(SimdLevel(l)))
            v.push_back({SimdLevel(l), true});
    }
    return v;
}

bool is_field_adaptive(int method) {
    return keeps_history(uint32_t(method));
}

class FastKernels : public ::testing::TestWithParam<Tables> {};

// Small sizes of every parity, including those below one vector and the
// degenerate ones (0, 1, 2, 3), each with and without spare output bytes,
// and the widths around one and two steps of the widest vectors (64 pairs).
std::vector<int32_t> small_widths() {
    std::vector<int32_t> v;
    for (int32_t w = 0; w <= 70; w += (w < 8 ? 1 : 7)) v.push_back(w);
    for (int32_t w : {126, 127, 128, 129, 130, 131, 191, 254, 255, 256, 257, 258}) v.push_back(w);
    return v;
}

TEST_P(FastKernels, SmallSizesMatchReference) {
    int failures = 0;
    for (int method = 0; method < kMethodCount; ++method) {
        for (int32_t w : small_widths()) {
            for (int32_t h = 0; h <= 13; ++h) {
                const int32_t extra = (w + h) % 3 == 0 ? 0 : (w * 7 + h) % 5;
                const Case c{method,
                             w,
                             h,
                             2 * (w >> 1) + extra,
                             Content((w + h + method) % 4),
                             uint32_t(1000 * w + h),
                             is_field_adaptive(method) ? 3 : 1};
                const std::string d = run_case(c, GetParam());
                if (!d.empty() && ++failures <= 5) ADD_FAILURE() << d;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Tall frames of one, two and a few steps' width, taller than the random
// frames below: heights around 64, 128 and 256 rows with every remainder of
// the row pairs and of the fields' rows (a kernel that takes rows in groups
// must still end each plane and field on the reference's rows).
TEST_P(FastKernels, TallFramesMatchReference) {
    int failures = 0;
    for (int method = 0; method < kMethodCount; ++method) {
        for (int32_t w : {128, 130, 257}) {
            for (int32_t h :
                 {60,  63,  64,  65,  66,  67,  68,  69,  70,  71,  127, 128, 129, 130, 131,
                  132, 133, 134, 135, 136, 137, 138, 139, 140, 259, 260, 261, 262, 263}) {
                const Case c{method,
                             w,
                             h,
                             2 * (w >> 1) + (h % 3),
                             Content((w + h + method) % 4),
                             uint32_t(7 * w + h),
                             is_field_adaptive(method) ? 2 : 1};
                const std::string d = run_case(c, GetParam());
                if (!d.empty() && ++failures <= 5) ADD_FAILURE() << d;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Random sizes up to 1920 pixels wide, every content kind.
TEST_P(FastKernels, RandomFramesMatchReference) {
    std::mt19937 sizes(20261218);
    int failures = 0;
    for (int round = 0; round < 6; ++round) {
        for (int method = 0; method < kMethodCount; ++method) {
            const int32_t w = round == 0 ? 1920 : int32_t(sizes() % 1921);
            const int32_t h = int32_t(sizes() % (round == 0 ? 24 : 70));
            const int32_t out_width = 2 * (w >> 1) + int32_t(sizes() % 4 == 0 ? sizes() % 9 : 0);
            const Case c{method,
                         w,
                         h,
                         out_width,
                         Content(sizes() % 4),
                         uint32_t(sizes()),
                         is_field_adaptive(method) ? 4 : 1};
            const std::string d = run_case(c, GetParam());
            if (!d.empty() && ++failures <= 5) ADD_FAILURE() << d;
        }
    }
    EXPECT_EQ(failures, 0);
}

// Methods 14 and 15 in each display mode (and one outside 0..3, which
// reads as "hide"), over sequences whose history carries from frame to frame:
// alone, and mixed with the reference kernel frame by frame. Rows of more
// than 256 vector steps (16384 pixels on AVX2, 32768 on AVX-512) keep their
// flags otherwise than narrower ones.
TEST_P(FastKernels, FieldAdaptiveSequencesInEveryMode) {
    int failures = 0;
    for (int method : {14, 15}) {
        for (int32_t mode : {0, 1, 2, 3, 9}) {
            for (int32_t w : {130, 257, 1000, 1340, 16386, 16450, 32770}) {
                for (bool mixed : {false, true}) {
                    const bool wide = w > 16384;
                    const Case c{method,
                                 w,
                                 wide ? 3 + mode % 4 : 2 + (w + mode) % 37,
                                 w + 2 * (mode & 1),
                                 Content(mode % 4),
                                 uint32_t(w * 10 + mode + (mixed ? 5000 : 0)),
                                 mixed ? 10 : 6,
                                 mode,
                                 mixed};
                    const std::string d = run_case(c, GetParam());
                    if (!d.empty() && ++failures <= 5) ADD_FAILURE() << d;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Every method over sources 0, 16, 32 and 48 bytes past a 64-byte boundary,
// changing from frame to frame (within a sequence for methods 14 and 15, in
// each display mode): widths whose rows all start at the frame's offset
// (256, 1920), that alternate between two (160: rows 32 bytes longer than a
// multiple of 64) and of no multiple of 32 (130).
TEST_P(FastKernels, EveryMethodOverShiftedSources) {
    int failures = 0;
    for (int method = 0; method < kMethodCount; ++method) {
        const bool history = is_field_adaptive(method);
        for (int32_t mode = 0; mode < (history ? 4 : 1); ++mode)
            for (int32_t w : {256, 1920, 160, 130}) {
                const Case c{method,
                             w,
                             7 + mode,
                             w,
                             Content(mode),
                             uint32_t(w + mode + method),
                             history ? 10 : 5,
                             mode,
                             history && mode == 1,
                             true};
                const std::string d = run_case(c, GetParam());
                if (!d.empty() && ++failures <= 5) ADD_FAILURE() << d;
            }
    }
    EXPECT_EQ(failures, 0);
}

// Motion over whole rows that ends part way down the frame, and starts
// there: the rows that read rows moving in every pair beside rows that do not
// move at all, every frame threshold at 1 (every changed pair moves). Rows
// of whole vector steps (widths 256 and 2048 at every level) that read rows
// moving in every step take two passes of their own; in the last frame the
// rows below the cut keep columns 127 to 255 (a whole vector step at every
// level, with the column left of it), still below rows that move in every
// pair.
TEST_P(FastKernels, FieldAdaptiveMotionOverWholeRowsThatEndsPartWayDown) {
    const KernelTable& table = GetParam().table();
    int failures = 0;
    for (int method : {14, 15}) {
        for (int32_t mode = 0; mode < 4; ++mode) {
            for (int32_t w : {130, 256, 1000, 1340, 2048}) {
                for (int32_t cut : {5, 8, 13}) {
                    const int32_t h = 24;
                    std::mt19937 rng(uint32_t(w * 100 + cut * 4 + mode));
                    std::vector<uint8_t> src(std::size_t(input_frame_bytes(w, h)));
                    for (auto& b : src) b = uint8_t(rng());
                    const std::size_t hist_size = std::size_t(history_buffer_bytes(w, h));
                    std::vector<uint8_t> hist_ref(hist_size, 0), hist_fast(hist_size, 0);
                    // Frames: all new; rows above the cut new; none new; rows
                    // from the cut down new; all new but a block below the cut.
                    for (int frame = 0; frame < 5; ++frame) {
                        const int32_t from = frame == 3 ? cut : 0;
                        const int32_t to = frame == 0 ? h : frame == 1 ? cut : frame == 2 ? 0 : h;
                        for (std::size_t i = std::size_t(from) * w; i < std::size_t(to) * w; ++i) {
                            const std::size_t c = i % std::size_t(w);
                            if (frame == 4 && i / std::size_t(w) >= std::size_t(cut) && c >= 127 &&
                                c < 256)
                                continue;
                            src[i] = uint8_t(rng());
                        }
                        const KernelParams params{32, 1, mode};
                        std::memcpy(hist_ref.data() + hist_size - kHistoryTailBytes, &params,
                                    sizeof params);
                        std::memcpy(hist_fast.data() + hist_size - kHistoryTailBytes, &params,
                                    sizeof params);
                        std::vector<uint8_t> out_ref(std::size_t(output_frame_bytes(w, h)), 0xA5);
                        std::vector<uint8_t> out_fast = out_ref;
                        ReferenceMethodTable[method](out_ref.data(), src.data(), hist_ref.data(), w,
                                                     w, h);
                        table[method](out_fast.data(), src.data(), hist_fast.data(), w, w, h);
                        std::string d = compare("output", out_ref, out_fast, 2 * w);
                        if (d.empty()) d = compare("history", hist_ref, hist_fast, w);
                        if (!d.empty() && ++failures <= 5)
                            ADD_FAILURE() << "method " << method << ", " << GetParam().name()
                                          << ", mode " << mode << ", width " << w << ", cut " << cut
                                          << ", frame " << frame << ": " << d;
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Chroma lines 0 and 1 constant at a, lines 2 and 3 running 0..255 across
// the row: over all a every pair of bytes meets every two-line formula both
// ways round and, for the interlaced ones, on near and far rows (rows 2 to 5
// blend a line of one kind with one of the other).
TEST_P(FastKernels, EveryPairOfChromaBytes) {
    const int32_t w = 512, h = 8;
    std::vector<uint8_t> src(std::size_t(input_frame_bytes(w, h)));
    const std::size_t luma = std::size_t(luma_plane_bytes(w, h)), plane = luma / 4;
    const KernelTable& table = GetParam().table();
    int failures = 0;
    for (int method = 0; method < kMethodCount; ++method) {
        std::vector<uint8_t> hist_ref(std::size_t(history_buffer_bytes(w, h)), 0);
        std::vector<uint8_t> hist_fast = hist_ref;
        for (int a = 0; a < 256 && failures == 0; ++a) {
            for (std::size_t i = 0; i < luma; ++i) src[i] = uint8_t((i * 131 + a) >> 2);
            for (int p = 0; p < 2; ++p) {
                uint8_t* planes = src.data() + luma + p * plane;
                for (int32_t x = 0; x < 256; ++x) {
                    planes[x] = planes[256 + x] = uint8_t(p ? 255 - a : a);
                    planes[512 + x] = planes[768 + x] = uint8_t(p ? 255 - x : x);
                }
            }
            const KernelParams params{a % 3 == 0 ? 0 : 40, a % 2 ? 0 : 30, a % 4};
            std::memcpy(hist_ref.data() + luma, &params, sizeof params);
            std::memcpy(hist_fast.data() + luma, &params, sizeof params);
            std::vector<uint8_t> out_ref(std::size_t(output_frame_bytes(w, h)), 0xA5);
            std::vector<uint8_t> out_fast = out_ref;
            ReferenceMethodTable[method](out_ref.data(), src.data(), hist_ref.data(), w, w, h);
            table[method](out_fast.data(), src.data(), hist_fast.data(), w, w, h);
            std::string d = compare("output", out_ref, out_fast, 2 * w);
            if (d.empty()) d = compare("history", hist_ref, hist_fast, w);
            if (!d.empty()) {
                ++failures;
                ADD_FAILURE() << "method " << method << ", " << GetParam().name() << ", a = " << a
                              << ": " << d;
            }
        }
    }
}

// The 4- and 6-sample methods on one frame against the reference: a line
// for each method whose output differs.
std::string tap_methods_differ(const std::vector<uint8_t>& src, int32_t w, int32_t h,
                               const Tables& level) {
    std::vector<uint8_t> hist(std::size_t(history_buffer_bytes(w, h)), 0);
    const KernelTable& table = level.table();
    std::string all;
    for (int method : {2, 3, 8, 9, 10, 11}) {
        std::vector<uint8_t> out_ref(std::size_t(output_frame_bytes(w, h)), 0);
        std::vector<uint8_t> out_fast(out_ref.size(), 0xA5);
        ReferenceMethodTable[method](out_ref.data(), src.data(), hist.data(), w, w, h);
        table[method](out_fast.data(), src.data(), hist.data(), w, w, h);
        const std::string d = compare("output", out_ref, out_fast, 2 * w);
        if (!d.empty()) all += "method " + std::to_string(method) + ": " + d + "\n";
    }
    return all;
}

// The 4- and 6-sample sums over every pair of bytes on two of the lines a
// row reads, with the other lines at fixed values: chroma line j carries
// x & 255 (j % 4 = 1), x >> 8 (j % 4 = 2) or the case's value e0 (j % 4 = 0)
// or e3 (j % 4 = 3) in column x. Progressive rows 3 and 4 then read lines 0
// to 3 one way and the other; the interlaced rows 8 to 11 read field lines
// of all four kinds. The sums meet their exact halves and their
// saturation at both ends.
TEST_P(FastKernels, TapSumsOverEveryPairOfBytes) {
    constexpr int32_t kPairs = 256 * 256, w = 2 * kPairs, h = 16;
    const std::size_t luma = std::size_t(luma_plane_bytes(w, h)), plane = luma / 4;
    struct Fixed {
        uint8_t e0, e3;
    };
    const Fixed fixed[] = {{0, 0}, {0, 255}, {255, 0}, {255, 255}, {17, 200}};
    std::vector<uint8_t> src(std::size_t(input_frame_bytes(w, h)));
    for (std::size_t i = 0; i < luma; ++i) src[i] = uint8_t(i * 7);
    for (const Fixed& f : fixed) {
        for (int32_t j = 0; j < h / 2; ++j) {
            for (int32_t x = 0; x < kPairs; ++x) {
                const uint8_t kinds[4] = {f.e0, uint8_t(x & 255), uint8_t(x >> 8), f.e3};
                src[luma + std::size_t(j) * kPairs + x] = kinds[j % 4];                // V
                src[luma + plane + std::size_t(j) * kPairs + x] = kinds[(j + 1) % 4];  // U
            }
        }
        EXPECT_EQ(tap_methods_differ(src, w, h, GetParam()), "")
            << GetParam().name() << ", e0 " << int(f.e0) << ", e3 " << int(f.e3);
    }
}

// The 4- and 6-sample sums at the ends of every intermediate's range: each
// intermediate is a linear function of the six bytes a row reads before it
// is rounded or clamped, so its extremes lie where each byte is 0 or 255.
// Column x gives the line with digit d the value {0, 1, 254, 255}[digit d
// of x in base 4], d = j % 6 for chroma line j (the progressive view) or
// d = (j / 2) % 6 (the interlaced view: six successive lines of a field),
// so that every row reads every pattern of those values, its neighbours of
// the corners included.
TEST_P(FastKernels, TapSumsAtEveryCornerOfTheirLines) {
    constexpr int32_t kPatterns = 4096, w = 2 * kPatterns, h = 48;
    const std::size_t luma = std::size_t(luma_plane_bytes(w, h)), plane = luma / 4;
    static const uint8_t values[4] = {0, 1, 254, 255};
    std::vector<uint8_t> src(std::size_t(input_frame_bytes(w, h)));
    for (std::size_t i = 0; i < luma; ++i) src[i] = uint8_t(i * 13);
    for (int view = 0; view < 2; ++view) {
        for (int32_t j = 0; j < h / 2; ++j) {
            const int32_t d = view ? (j / 2) % 6 : j % 6;
            int32_t scale = 1;
            for (int i = 0; i < d; ++i) scale *= 4;
            for (int32_t x = 0; x < kPatterns; ++x) {
                const uint8_t v = values[(x / scale) % 4];
                src[luma + std::size_t(j) * kPatterns + x] = v;                         // V
                src[luma + plane + std::size_t(j) * kPatterns + x] = uint8_t(255 - v);  // U
            }
        }
        EXPECT_EQ(tap_methods_differ(src, w, h, GetParam()), "")
            << GetParam().name() << ", view " << view;
    }
}

// The luma-guided blends with every table index and every difference of
// the two lines: the current row's luma is the index itself (partner row 0,
// opposite row 255 keep the fold out of the way), and pair x carries index
// x / 511 and own line minus other line (x % 511) - 255, so every weight of
// every table meets every difference, the exact halves among them.
TEST_P(FastKernels, EveryWeightWithEveryDifference) {
    constexpr int32_t kPairs = 256 * 511, w = 2 * kPairs;
    const KernelTable& table = GetParam().table();
    struct Layout {
        int method;
        int32_t height;
        uint8_t luma[12];  // per row; 1 marks the rows that carry the index
        uint8_t own[6];    // per chroma line: 1 own-line bytes, 0 other-line bytes
    };
    // Method 4: row 1 (own line 0, other line 1). Methods 12 and 13: rows 2
    // and 3 (own lines 0 and 1, other lines 2 and 3), far and near rows.
    // Then the same rows as the third of four rows that share their lines
    // (method 4: row 3 of rows 1 .. 4, own line 1, other line 2; methods 12
    // and 13: rows 6 and 7 of rows 2 .. 8 and 3 .. 9 by twos, own lines 2
    // and 3, other lines 4 and 5).
    const Layout layouts[] = {
        {4, 4, {0, 1, 255, 255}, {1, 0}},
        {12, 8, {0, 0, 1, 1, 255, 255, 0, 0}, {1, 1, 0, 0}},
        {13, 8, {0, 0, 1, 1, 255, 255, 0, 0}, {1, 1, 0, 0}},
        {4, 6, {0, 0, 0, 1, 255, 255}, {0, 1, 0}},
        {12, 12, {0, 0, 0, 0, 0, 0, 1, 1, 255, 255, 0, 0}, {0, 0, 1, 1, 0, 0}},
        {13, 12, {0, 0, 0, 0, 0, 0, 1, 1, 255, 255, 0, 0}, {0, 0, 1, 1, 0, 0}}};
    for (const Layout& l : layouts) {
        std::vector<uint8_t> src(std::size_t(input_frame_bytes(w, l.height)));
        const std::size_t luma = std::size_t(luma_plane_bytes(w, l.height));
        const std::size_t plane = luma / 4;
        for (int32_t y = 0; y < l.height; ++y) {
            for (int32_t x = 0; x < kPairs; ++x) {
                const uint8_t v = l.luma[y] == 1 ? uint8_t(x / 511) : l.luma[y];
                src[std::size_t(y) * w + 2 * x] = src[std::size_t(y) * w + 2 * x + 1] = v;
            }
        }
        for (int32_t j = 0; j < l.height / 2; ++j) {
            for (int32_t x = 0; x < kPairs; ++x) {
                const int32_t d = x % 511 - 255;
                const int32_t other = (d < 0 ? -d : 0) + x % (256 - (d < 0 ? -d : d));
                const uint8_t c = uint8_t(l.own[j] ? other + d : other);
                src[luma + std::size_t(j) * kPairs + x] = c;          // V
                src[luma + plane + std::size_t(j) * kPairs + x] = c;  // U
            }
        }
        std::vector<uint8_t> out_ref(std::size_t(output_frame_bytes(w, l.height)), 0);
        std::vector<uint8_t> out_fast(out_ref.size(), 0xA5);
        std::vector<uint8_t> hist(std::size_t(history_buffer_bytes(w, l.height)), 0);
        ReferenceMethodTable[l.method](out_ref.data(), src.data(), hist.data(), w, w, l.height);
        table[l.method](out_fast.data(), src.data(), hist.data(), w, w, l.height);
        EXPECT_EQ(compare("output", out_ref, out_fast, 2 * w), "")
            << "method " << l.method << ", " << GetParam().name();
    }
}

// The luma-guided weights where the indices of a vector step lie close
// together or spread over most of the table, from every part of it: block
// b of 32 pairs carries indices from start to start + spread across its
// pairs (the current row's luma, with the fold kept out of the way as
// above), over spreads around one, two and four pieces of 16 entries and
// the whole table, and starts 0 .. 255 - spread; the chroma is random.
TEST_P(FastKernels, LumaIndicesOfEverySpreadAndStart) {
    std::vector<std::pair<int, int>> blocks;  // start, spread
    for (int spread : {0, 1, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 127, 128, 200, 255}) {
        for (int start = 0; start <= 255 - spread; start += 9) blocks.push_back({start, spread});
        blocks.push_back({255 - spread, spread});
    }
    const int32_t pairs = int32_t(blocks.size()) * 32, w = 2 * pairs;
    const KernelTable& table = GetParam().table();
    struct Layout {
        int method;
        int32_t height;
        uint8_t luma[8];  // per row; 1 marks the rows that carry the indices
    };
    const Layout layouts[] = {{4, 4, {0, 1, 255, 255}},
                              {12, 8, {0, 0, 1, 1, 255, 255, 0, 0}},
                              {13, 8, {0, 0, 1, 1, 255, 255, 0, 0}}};
    std::mt19937 rng(4913);
    for (const Layout& l : layouts) {
        std::vector<uint8_t> src(std::size_t(input_frame_bytes(w, l.height)));
        for (int32_t y = 0; y < l.height; ++y) {
            for (int32_t x = 0; x < pairs; ++x) {
                const auto [start, spread] = blocks[std::size_t(x / 32)];
                const uint8_t v =
                    l.luma[y] == 1 ? uint8_t(start + spread * (x % 32) / 31) : l.luma[y];
                src[std::size_t(y) * w + 2 * x] = src[std::size_t(y) * w + 2 * x + 1] = v;
            }
        }
        for (std::size_t i = std::size_t(luma_plane_bytes(w, l.height)); i < src.size(); ++i)
            src[i] = uint8_t(rng());
        std::vector<uint8_t> out_ref(std::size_t(output_frame_bytes(w, l.height)), 0);
        std::vector<uint8_t> out_fast(out_ref.size(), 0xA5);
        std::vector<uint8_t> hist(std::size_t(history_buffer_bytes(w, l.height)), 0);
        ReferenceMethodTable[l.method](out_ref.data(), src.data(), hist.data(), w, w, l.height);
        table[l.method](out_fast.data(), src.data(), hist.data(), w, w, l.height);
        EXPECT_EQ(compare("output", out_ref, out_fast, 2 * w), "")
            << "method " << l.method << ", " << GetParam().name();
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, FastKernels, ::testing::ValuesIn(levels()),
                         [](const ::testing::TestParamInfo<Tables>& i) { return i.param.name(); });

// The tables the levels build on: the portable level is the reference, the
// conversion step's table is the best level's, and no table offers a level
// the processor lacks (a level it lacks has the table of the level below).
TEST(FastKernelTables, LevelsBuildOnTheReferenceUpToWhatTheProcessorHas) {
    EXPECT_EQ(fast::kernel_table(SimdLevel::portable), ReferenceMethodTable);
    EXPECT_TRUE(fast::has_simd_level(SimdLevel::portable));
    EXPECT_TRUE(fast::has_simd_level(fast::best_simd_level()));
    EXPECT_EQ(&MethodTable.table(), &fast::kernel_table(fast::best_simd_level()));
    for (int l = 1; l < fast::kSimdLevelCount; ++l) {
        if (fast::has_simd_level(SimdLevel(l))) continue;
        EXPECT_EQ(fast::kernel_table(SimdLevel(l)), fast::kernel_table(SimdLevel(l - 1))) << l;
        EXPECT_EQ(fast::layout_table(SimdLevel(l)), fast::layout_table(SimdLevel(l - 1))) << l;
    }
    // Where the processor has AVX-VNNI, its level has sums of its own (so
    // that the tests above run them).
    if (fast::has_simd_level(SimdLevel::avx2_vnni)) {
        for (int m : {2, 3, 8, 9, 10, 11}) {
            EXPECT_NE(fast::kernel_table(SimdLevel::avx2_vnni)[m],
                      fast::kernel_table(SimdLevel::avx2)[m])
                << m;
        }
    }
    for (int l = 0; l < fast::kSimdLevelCount; ++l) {
        const std::optional<SimdLevel> found =
            fast::find_simd_level(fast::simd_level_name(SimdLevel(l)));
        ASSERT_TRUE(found.has_value()) << l;
        EXPECT_EQ(*found, SimdLevel(l));
    }
    EXPECT_FALSE(fast::find_simd_level("avx"));
    EXPECT_FALSE(fast::find_simd_level(""));
}

}  // namespace
}  // namespace quarv
