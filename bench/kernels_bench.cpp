// Every conversion method timed beside its peers on the same frames, in one
// process: libyuv's I420ToYUY2 (point-sampled chroma, the fastest known
// YV12 -> YUY2), swscale's yuv420p -> yuyv422 with bicubic and point
// filters, and a memcpy of the output's bytes (the memory-bandwidth floor).
// Methods 14 and 15 run over a sequence of frames with moving and static
// parts, carrying their history, once per display mode. Each method is timed
// at every instruction-set level of the fast kernels that the processor has
// (or those named by --level=NAME, which may be repeated) and, with
// --with-reference or --level=portable, as the reference. Frame buffers
// start on 64-byte boundaries, or N bytes past them with --buffer-offset=N
// (--source-offset=N: only the source frames, as GStreamer's parsers and
// decoders hand them to an element that writes into its own pool's
// buffers).
// A sequence's frame is copied into the input buffer before its turn, as a
// decoder would just have written it (--sequence-from-memory: read where it
// lies, from memory). Every method also runs on noise, and at a size where
// its buffers stay in the L1 cache.
//
// Times are the best of 200 runs of one frame each (the least disturbed by
// whatever else the machine is doing), in five rounds. A summary table at
// the end gives, per frame size, each entry's time and its ratios to
// libyuv, to the copy and to swscale bicubic (medians over the rounds), and
// then each method's ratio to libyuv level by level, under the processor's
// name.
#include <benchmark/benchmark.h>
#include <libyuv.h>

extern "C" {
#include <libswscale/swscale.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "engine/engine.h"
#include "engine/fast/fast.h"

namespace {

using namespace quarv;

struct Size {
    int32_t w, h;
    const char* name;
    // Frames this small that every buffer of a kernel stays in the L1 cache
    // (42 KB at 512x24; Zen 5 has 48 KB), yet with rows of several steps and
    // few rows at the edges: what the kernels cost themselves. They run many
    // frames per timed run, and the methods with history, whose runs would
    // meet their own output as history, are not timed there.
    bool l1 = false;
};
const Size kSizes[] = {{512, 24, "512x24", true},
                       {720, 480, "720x480"},
                       {1920, 1080, "1920x1080"},
                       {3840, 2160, "3840x2160"}};
constexpr int kL1FramesPerRun = 64;

constexpr int kSequenceFrames = 8;
constexpr int kNoiseFrames = 2;

// Where every frame buffer starts: this many bytes past a 64-byte boundary
// (--buffer-offset=N). Decoders and DirectShow allocators hand out frames
// on such boundaries, so 0 is the default; malloc's large blocks start 16
// bytes past a page, where every 32-byte store of a row crosses a boundary.
std::size_t g_buffer_offset = 0;  // the output's and the history's
std::size_t g_source_offset = 0;

// With --sequence-from-memory the sequences' entries read each frame where
// it was made, the eight frames in turn (25 MB at 1920x1080), which leave
// the cache between their turns: as a player reads frames that a decoder
// made well before.
bool g_sequence_from_memory = false;

// A frame buffer of n bytes at `offset` from a 64-byte boundary.
class Bytes {
  public:
    Bytes() = default;
    Bytes(std::size_t n, std::size_t offset) { assign(n, offset); }
    void assign(std::size_t n, std::size_t offset) {
        block_.reset(static_cast<uint8_t*>(::operator new(n + offset, std::align_val_t(64))));
        offset_ = offset;
        size_ = n;
        std::memset(data(), 0, n);
    }
    uint8_t* data() { return block_.get() + offset_; }
    const uint8_t* data() const { return block_.get() + offset_; }
    std::size_t size() const { return size_; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size_; }

  private:
    struct Free {
        void operator()(uint8_t* p) const { ::operator delete(p, std::align_val_t(64)); }
    };
    std::unique_ptr<uint8_t, Free> block_;
    std::size_t offset_ = 0;
    std::size_t size_ = 0;
};

// Frames of one size: an interlaced-looking sequence (a textured static
// background, a block that moves 3 pixels per frame and whose two fields
// differ, as moving interlaced material does), and the buffers.
struct Frames {
    int32_t w, h;
    std::vector<Bytes> src;  // YV12: Y, V, U
    // The frame that a sequence's entry converts next, copied from src
    // before its run (untimed) as a decoder or capture device would just
    // have written it: the kernels read it from the cache, as every other
    // entry reads its one frame, instead of reading the eight frames of the
    // sequence (25 MB at 1920x1080) from memory in turn.
    Bytes current;
    // A frame of noise and a second one that differs from it in places
    // (a quarter of its bytes drawn again): luma and chroma uniform over
    // 0..255, so that the luma-guided lookups reach every weight of their
    // tables and, over the pair, nearly every pair of the field-adaptive
    // rows moves.
    std::vector<Bytes> noise;
    Bytes dst, history;
    // The sequence position and what the history was last used for: the
    // runs of one entry go on through the sequence with the history they
    // left, the first run of another entry starts it afresh.
    int frame = 0;
    std::string history_of;

    Frames(int32_t w_, int32_t h_) : w(w_), h(h_) {
        std::mt19937 rng(7);
        const int32_t cw = w / 2, ch = h / 2;
        std::vector<uint8_t> texture(std::size_t(w) * h);
        for (auto& b : texture) b = uint8_t(rng() % 24);
        for (int f = 0; f < kSequenceFrames; ++f) {
            Bytes s(std::size_t(input_frame_bytes(w, h)), g_source_offset);
            uint8_t* y = s.data();
            uint8_t* v = y + std::size_t(w) * h;
            uint8_t* u = v + std::size_t(cw) * ch;
            const int32_t bx = w / 4 + 3 * f, by = h / 3, bw = w / 3, bh = h / 3;
            for (int32_t r = 0; r < h; ++r)
                for (int32_t c = 0; c < w; ++c) {
                    int value = 40 + (c * 160) / w + (r * 40) / h + texture[std::size_t(r) * w + c];
                    if (c >= bx && c < bx + bw && r >= by && r < by + bh)
                        value = (r & 1) ? 60 + (c + 2 * f) % 50 : 190 - (c + f) % 40;
                    y[std::size_t(r) * w + c] = uint8_t(std::clamp(value, 0, 255));
                }
            for (int32_t l = 0; l < ch; ++l)
                for (int32_t c = 0; c < cw; ++c) {
                    const bool in_block =
                        2 * c >= bx && 2 * c < bx + bw && 2 * l >= by && 2 * l < by + bh;
                    u[std::size_t(l) * cw + c] =
                        uint8_t(in_block ? 90 + (l & 1) * 60 : 100 + (c * 50) / cw);
                    v[std::size_t(l) * cw + c] =
                        uint8_t(in_block ? 170 - (l & 1) * 50 : 140 - (l * 40) / ch);
                }
            src.push_back(std::move(s));
        }
        for (int f = 0; f < kNoiseFrames; ++f) {
            Bytes n(std::size_t(input_frame_bytes(w, h)), g_source_offset);
            for (std::size_t i = 0; i < n.size(); ++i)
                n.data()[i] = f == 0 || rng() % 4 == 0 ? uint8_t(rng()) : noise.back().data()[i];
            this->noise.push_back(std::move(n));
        }
        current.assign(std::size_t(input_frame_bytes(w, h)), g_source_offset);
        dst.assign(std::size_t(output_frame_bytes(w, h)), g_buffer_offset);
        history.assign(std::size_t(history_buffer_bytes(w, h)), g_buffer_offset);
    }
    const uint8_t* y(int f) const { return src[f].data(); }
    const uint8_t* v(int f) const { return src[f].data() + std::size_t(w) * h; }
    const uint8_t* u(int f) const { return v(f) + std::size_t(w / 2) * (h / 2); }
};

Frames& frames(const Size& s) {
    static std::map<int32_t, std::unique_ptr<Frames>> all;
    auto& f = all[s.w];
    if (!f) f = std::make_unique<Frames>(s.w, s.h);
    return *f;
}

void set_bytes(benchmark::State& state, const Frames& f) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.dst.size()));
}

// One method at one level (level < 0: the reference kernel), on the
// picture or on noise.
void bench_method(benchmark::State& state, Size s, int method, int level, int32_t mode,
                  bool on_noise) {
    Frames& f = frames(s);
    const ConversionMethod kernel = level < 0 ? ReferenceMethodTable[method]
                                              : fast::kernel_table(fast::SimdLevel(level))[method];
    const bool sequence = keeps_history(uint32_t(method));
    const std::vector<Bytes>& frames = on_noise ? f.noise : f.src;
    const int count = sequence ? int(frames.size()) : 1;
    const std::string entry = std::to_string(method) + "/" + std::to_string(level) + "/" +
                              std::to_string(mode) + (on_noise ? "/noise" : "");
    if (f.history_of != entry) {
        const KernelParams params{32, 32, mode};
        std::fill(f.history.begin(), f.history.end() - kHistoryTailBytes, 0);
        std::memcpy(f.history.data() + luma_plane_bytes(f.w, f.h), &params, sizeof params);
        f.frame = 0;
        f.history_of = entry;
        // One pass over the sequence, untimed, so that the timed frames
        // meet the history of the frame before them.
        if (sequence)
            for (int i = 0; i < count; ++i)
                kernel(f.dst.data(), frames[i].data(), f.history.data(), f.w, f.w, f.h);
    }
    // (Each run is one frame: what comes before the loop is not timed.)
    const bool copy = sequence && !g_sequence_from_memory;
    if (copy) std::memcpy(f.current.data(), frames[f.frame].data(), f.current.size());
    const uint8_t* src = copy ? f.current.data() : frames[sequence ? f.frame : 0].data();
    for (auto _ : state) {
        kernel(f.dst.data(), src, f.history.data(), f.w, f.w, f.h);
        benchmark::DoNotOptimize(f.dst.data());
        benchmark::ClobberMemory();
        if (sequence) f.frame = (f.frame + 1) % count;
    }
    set_bytes(state, f);
}

void bench_libyuv(benchmark::State& state, Size s) {
    Frames& f = frames(s);
    for (auto _ : state) {
        libyuv::I420ToYUY2(f.y(0), f.w, f.u(0), f.w / 2, f.v(0), f.w / 2, f.dst.data(), 2 * f.w,
                           f.w, f.h);
        benchmark::ClobberMemory();
    }
    set_bytes(state, f);
}

void bench_swscale(benchmark::State& state, Size s, int flags) {
    Frames& f = frames(s);
    SwsContext* ctx = sws_getContext(f.w, f.h, AV_PIX_FMT_YUV420P, f.w, f.h, AV_PIX_FMT_YUYV422,
                                     flags, nullptr, nullptr, nullptr);
    if (!ctx) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const uint8_t* planes[3] = {f.y(0), f.u(0), f.v(0)};
    const int strides[3] = {f.w, f.w / 2, f.w / 2};
    uint8_t* out[1] = {f.dst.data()};
    const int out_stride[1] = {2 * f.w};
    for (auto _ : state) {
        sws_scale(ctx, planes, strides, 0, f.h, out, out_stride);
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
    set_bytes(state, f);
}

void bench_memcpy(benchmark::State& state, Size s) {
    Frames& f = frames(s);
    static Bytes from;
    from.assign(f.dst.size(), g_source_offset);
    std::memset(from.data(), 1, from.size());
    for (auto _ : state) {
        std::memcpy(f.dst.data(), from.data(), f.dst.size());
        benchmark::ClobberMemory();
    }
    set_bytes(state, f);
}

const char* const kModeNames[] = {"hide", "both", "frame_diff", "field_diff"};

// The processor's name: its CPUID brand string, else /proc/cpuinfo's.
std::string processor_name() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned top = __get_cpuid_max(0x80000000u, nullptr);
    if (top >= 0x80000004u) {
        unsigned words[12];
        for (unsigned i = 0; i < 3; ++i)
            __get_cpuid(0x80000002u + i, &words[4 * i], &words[4 * i + 1], &words[4 * i + 2],
                        &words[4 * i + 3]);
        std::string name(reinterpret_cast<const char*>(words), sizeof words);
        name = name.c_str();  // up to its terminating zero
        const std::size_t from = name.find_first_not_of(' '), to = name.find_last_not_of(' ');
        if (from != std::string::npos) return name.substr(from, to - from + 1);
    }
#endif
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.compare(0, 10, "model name") == 0 && line.find(':') != std::string::npos)
            return line.substr(line.find(':') + 2);
    return "unknown processor";
}

// An entry's level as its name shows it: "ref" or the level's name.
const char* level_label(int level) {
    return level < 0 ? "ref" : fast::simd_level_name(fast::SimdLevel(level));
}

// The levels the methods run at (-1: the reference), lowest first.
std::vector<int> g_levels;

// Targets: the method's time over libyuv's at 1920x1080 at the best level,
// at AVX2 with AVX-VNNI and at plain AVX2; 0 where there is none.
double target_ratio(int method, int level) {
    static constexpr double kBest[] = {1.05, 1.3, 1.3, 1.5, 1.8, 2.0};
    static constexpr double kAvx2Vnni[] = {1.05, 1.3, 1.5, 2.0, 2.0, 2.3};
    static constexpr double kAvx2[] = {1.05, 1.3, 2.0, 3.0, 2.0, 2.3};
    // The method's group: 0, 5 | 1, 6, 7 | 2, 8, 9 | 3, 10, 11 | 4, 12, 13 | 14, 15.
    static constexpr int kGroup[kMethodCount] = {0, 1, 2, 3, 4, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    if (method < 0 || method >= kMethodCount || level < 0) return 0;
    const int g = kGroup[method];
    if (level == int(fast::best_simd_level())) return kBest[g];
    if (level == int(fast::SimdLevel::avx2_vnni)) return kAvx2Vnni[g];
    if (level == int(fast::SimdLevel::avx2)) return kAvx2[g];
    return 0;
}

// The level whose backend made the best table's kernel of a method in a
// display mode: the lowest level whose table holds the same kernel (each
// level's table starts as a copy of the one below it).
const char* best_table_origin(int method, int32_t mode) {
    const fast::SimdLevel best = fast::best_simd_level();
    auto kernel = [&](fast::SimdLevel l) {
        return fast::layout_kernel(l, uint32_t(method), mode, ChromaForm::planar,
                                   OutputForm::luma_first);
    };
    for (int l = 0; l < int(best); ++l)
        if (fast::has_simd_level(fast::SimdLevel(l)) && kernel(fast::SimdLevel(l)) == kernel(best))
            return fast::simd_level_name(fast::SimdLevel(l));
    return fast::simd_level_name(best);
}

// The method rows of the level table: name (without the level) -> method
// and display mode; noise rows end in kNoiseSuffix.
struct MethodRow {
    int method;
    int32_t mode;
};
std::map<std::string, MethodRow> g_rows;
constexpr const char* kNoiseSuffix = "~noise";

// Every entry runs in kRounds rounds, one after the other for all entries
// of a size, kRunsPerRound one-frame runs each: a ratio is taken between
// the best runs of the same round and the median over the rounds is
// reported, so that a slow spell of the machine (it shares its processor
// and memory) moves both sides of a ratio or one round only.
constexpr int kRounds = 5;
constexpr int kRunsPerRound = 40;

// Collects the best run of each entry and round and prints the summary table.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "min") continue;
            const std::string& name = r.run_name.function_name;  // size/entry@round
            const std::size_t at = name.rfind('@');
            if (at == std::string::npos) continue;
            best_[name.substr(0, at)][std::stoi(name.substr(at + 1))] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\nBest of %d runs, ms; ratios to libyuv I420ToYUY2, to memcpy of the output "
            "bytes and to swscale bicubic (lower is faster), each the median over %d rounds "
            "of the ratio of the round's best runs\n",
            kRounds * kRunsPerRound, kRounds);
        print_machine();
        for (const Size& s : kSizes) {
            const std::string p = std::string(s.name) + "/";
            const auto *yuv = rounds(p + "libyuv_I420ToYUY2"), *copy = rounds(p + "memcpy"),
                       *bic = rounds(p + "swscale_bicubic");
            if (!yuv) continue;
            std::printf("\n%s\n%-40s %9s %8s %8s %8s %8s %s\n", s.name, "entry", "ms", "ns/pair",
                        "/libyuv", "/memcpy", "/bicubic", s.w == 1920 ? "target (/libyuv)" : "");
            const double pairs = double(s.w / 2) * s.h;
            for (const auto& [name, by_round] : best_) {
                if (name.compare(0, p.size(), p) != 0) continue;
                const std::string entry = name.substr(p.size());
                double ms = 0;
                for (const auto& [round, t] : by_round) ms = ms == 0 ? t : std::min(ms, t);
                const double to_yuv = ratio(by_round, yuv), to_bic = ratio(by_round, bic);
                std::string target;
                const std::size_t open = entry.rfind('[');
                const double goal =
                    s.w == 1920 && entry[0] == 'm' && std::isdigit((unsigned char)entry[1]) &&
                            open != std::string::npos &&
                            entry.find(kNoiseSuffix) == std::string::npos
                        ? target_ratio(std::stoi(entry.substr(1, 2)),
                                       level_of(entry.substr(open + 1, entry.size() - open - 2)))
                        : 0;
                if (goal > 0) {
                    char buf[48];
                    std::snprintf(buf, sizeof buf, "<= %.2f %s%s", goal,
                                  to_yuv <= goal ? "met" : "MISSED",
                                  to_bic > 0 && to_bic <= 0.2 ? "" : ", not 5x bicubic");
                    target = buf;
                }
                std::printf("%-40s %9.3f %8.4f %8.2f %8.2f %8.3f %s\n", entry.c_str(), ms,
                            ms * 1e6 / pairs, to_yuv, ratio(by_round, copy), to_bic,
                            target.c_str());
            }
        }
        print_levels();
    }

  private:
    const std::map<int, double>* rounds(const std::string& name) const {
        auto it = best_.find(name);
        return it == best_.end() ? nullptr : &it->second;
    }

    // The median over the rounds of one entry's time over the other's (and
    // the lowest and highest of them).
    static double ratio(const std::map<int, double>& a, const std::map<int, double>* b,
                        double* lo = nullptr, double* hi = nullptr) {
        std::vector<double> r;
        if (b)
            for (const auto& [round, ms] : a)
                if (auto it = b->find(round); it != b->end() && it->second > 0)
                    r.push_back(ms / it->second);
        if (r.empty()) r.push_back(0.0);
        std::sort(r.begin(), r.end());
        if (lo) *lo = r.front();
        if (hi) *hi = r.back();
        return r[r.size() / 2];
    }

    static void print_machine() {
        std::printf("processor: %s; best level here: %s; levels run:", processor_name().c_str(),
                    fast::simd_level_name(fast::best_simd_level()));
        for (int level : g_levels) std::printf(" %s", level_label(level));
        std::printf("; source frames %zu, output and history %zu bytes past 64-byte boundaries\n",
                    g_source_offset, g_buffer_offset);
    }

    // The level of a label, or -2 for none.
    static int level_of(const std::string& label) {
        for (int l : g_levels)
            if (label == level_label(l)) return l;
        return -2;
    }

    // Per size, each method's ratio to libyuv at every level run, side by
    // side (entries are named method[level]): the median over the rounds,
    // the lowest and highest in brackets; then the level whose kernel the
    // best table holds, and at 1920x1080 the targets the row misses. A row
    // on noise also gives its time over the picture's at the best level.
    void print_levels() const {
        std::printf(
            "\nRatio to libyuv I420ToYUY2 by level: median over %d rounds [lowest-highest]; "
            "\"best uses\": the level whose kernel the best table holds; %s rows: the "
            "noise frames, with their time over the picture's at the best level\n",
            kRounds, kNoiseSuffix);
        print_machine();
        const int best = int(fast::best_simd_level());
        for (const Size& s : kSizes) {
            const std::string p = std::string(s.name) + "/";
            const auto* yuv = rounds(p + "libyuv_I420ToYUY2");
            if (!yuv) continue;
            // method row -> level -> the entry's rounds
            std::map<std::string, std::map<int, const std::map<int, double>*>> by_method;
            for (const auto& [name, by_round] : best_) {
                if (name.compare(0, p.size(), p) != 0) continue;
                const std::string entry = name.substr(p.size());
                const std::size_t open = entry.rfind('[');
                if (entry[0] != 'm' || open == std::string::npos) continue;
                const int l = level_of(entry.substr(open + 1, entry.size() - open - 2));
                if (l != -2) by_method[entry.substr(0, open)][l] = &by_round;
            }
            if (by_method.empty()) continue;
            std::printf("\n%s\n%-38s", s.name, "method");
            for (int l : g_levels) std::printf(" %17s", level_label(l));
            std::printf(" %9s %s\n", "best uses", "noise/picture, or targets missed");
            for (const auto& [method, by_level] : by_method) {
                std::printf("%-38s", method.c_str());
                std::string missed;
                for (int l : g_levels) {
                    const auto it = by_level.find(l);
                    if (it == by_level.end()) {
                        std::printf(" %17s", "-");
                        continue;
                    }
                    double lo, hi;
                    const double r = ratio(*it->second, yuv, &lo, &hi);
                    std::printf(" %5.2f [%4.2f-%4.2f]", r, lo, hi);
                    const auto row = g_rows.find(method);
                    const double goal = s.w == 1920 && row != g_rows.end() &&
                                                method.find(kNoiseSuffix) == std::string::npos
                                            ? target_ratio(row->second.method, l)
                                            : 0;
                    if (goal > 0 && r > goal) {
                        char buf[48];
                        std::snprintf(buf, sizeof buf, " %s > %.2f", level_label(l), goal);
                        missed += buf;
                    }
                }
                const auto row = g_rows.find(method);
                std::printf(" %9s", row == g_rows.end()
                                        ? "-"
                                        : best_table_origin(row->second.method, row->second.mode));
                const std::size_t noise = method.find(kNoiseSuffix);
                if (noise != std::string::npos) {
                    const auto picture = by_method.find(method.substr(0, noise));
                    if (picture != by_method.end() && picture->second.count(best) &&
                        by_level.count(best)) {
                        const double r = ratio(*by_level.at(best), picture->second.at(best));
                        std::printf(" %.2f%s", r, r > 1.5 ? " (goal 1.5 MISSED)" : "");
                    }
                } else if (!missed.empty()) {
                    std::printf(" MISSED:%s", missed.c_str());
                }
                std::printf("\n");
            }
        }
    }

    std::map<std::string, std::map<int, double>> best_;  // size/entry -> round -> ms
};

void configure(benchmark::internal::Benchmark* b, const Size& s) {
    b->Unit(benchmark::kMillisecond)
        ->Iterations(s.l1 ? kL1FramesPerRun : 1)
        ->Repetitions(kRunsPerRound)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end());
        });
}

void register_all() {
    for (const Size& s : kSizes) {
        for (int round = 0; round < kRounds; ++round) {
            const std::string p = std::string(s.name) + "/";
            const std::string r = "@" + std::to_string(round);
            auto add = [&](const std::string& entry, auto&&... args) {
                configure(benchmark::RegisterBenchmark((p + entry + r).c_str(), args...), s);
            };
            add("memcpy", bench_memcpy, s);
            add("libyuv_I420ToYUY2", bench_libyuv, s);
            add("swscale_bicubic", bench_swscale, s, int(SWS_BICUBIC));
            add("swscale_point", bench_swscale, s, int(SWS_POINT));
            for (int m = 0; m < kMethodCount; ++m) {
                const bool adaptive = keeps_history(uint32_t(m));
                if (adaptive && s.l1) continue;
                for (int mode = 0; mode < (adaptive ? kDisplayModeCount : 1); ++mode) {
                    for (bool on_noise : {false, true}) {
                        char row[96];
                        std::snprintf(row, sizeof row, "m%02d_%s%s%s%s", m,
                                      kMethodDescriptions[m].name, adaptive ? "/" : "",
                                      adaptive ? kModeNames[mode] : "",
                                      on_noise ? kNoiseSuffix : "");
                        g_rows[row] = {m, int32_t(mode)};
                        for (int level : g_levels)
                            add(std::string(row) + "[" + level_label(level) + "]", bench_method, s,
                                m, level, int32_t(mode), on_noise);
                    }
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int best = int(fast::best_simd_level());
    bool with_reference = false;
    std::vector<int> named;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--with-reference") == 0) {
            with_reference = true;
        } else if (std::strcmp(argv[i], "--sequence-from-memory") == 0) {
            g_sequence_from_memory = true;
        } else if (std::strncmp(argv[i], "--buffer-offset=", 16) == 0 ||
                   std::strncmp(argv[i], "--source-offset=", 16) == 0) {
            char* end = nullptr;
            const unsigned long offset = std::strtoul(argv[i] + 16, &end, 10);
            if (end == argv[i] + 16 || *end != '\0' || offset > 4096) {
                std::fprintf(stderr, "%s: a byte count 0..4096 is expected\n", argv[i]);
                return 2;
            }
            g_source_offset = offset;
            if (argv[i][2] == 'b') g_buffer_offset = offset;
        } else if (std::strncmp(argv[i], "--level=", 8) == 0) {
            const std::optional<fast::SimdLevel> level = fast::find_simd_level(argv[i] + 8);
            if (!level || !fast::has_simd_level(*level)) {
                std::fprintf(stderr, "%s: %s; this processor runs portable up to %s\n", argv[i],
                             level ? "not on this processor" : "no such level",
                             fast::simd_level_name(fast::SimdLevel(best)));
                return 2;
            }
            // The portable level's kernels are the reference ones.
            named.push_back(*level == fast::SimdLevel::portable ? -1 : int(*level));
        } else {
            args.push_back(argv[i]);
        }
    }
    if (named.empty())
        for (int level = 1; level <= best; ++level)
            if (fast::has_simd_level(fast::SimdLevel(level))) named.push_back(level);
    if (with_reference) named.push_back(-1);
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    g_levels = named;
    std::printf("processor: %s\n", processor_name().c_str());
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    register_all();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
