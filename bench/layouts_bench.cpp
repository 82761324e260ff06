// The layout rows: a representative set of methods through the Converter at
// 1920x1080 from each source layout into each destination layout, each beside
// the same method from YV12 into YUY2 and beside libyuv's conversion of the
// same layouts where libyuv has one, in one process on the same frames. The
// fixed table's kernel of the same level over the contiguous YV12 frame
// runs beside them too, to show what the Converter's layer costs.
//
// The methods: the first of each family in each column of the list (the
// plainest sampling, luma-guided and field-adaptive method of the
// progressive and the interlaced column) and the three that auto picks.
// The field-adaptive ones run over a sequence of two frames with moving and
// still parts, carrying their history, in the "hide" display mode (two, so
// that the frames stay in the caches as the other methods' one frame does:
// with eight, each layout's frames alone fill a 32 MiB L3 cache, and the
// rows measured the machine's memory more than the layouts).
//
// The peers (libyuv only repeats each chroma line, so it bounds what an
// interleave of these bytes costs): I420ToYUY2 for YV12 and I420 into
// YUY2, the same with U and V swapped for YVYU, I420ToUYVY, I420ToI422;
// libyuv has no NV12 -> 4:2:2 conversion, so an NV12 row stands beside
// NV12ToI420 followed by I420ToYUY2 (two passes, what a libyuv user would
// write). A memcpy of the output's bytes gives the memory floor, libyuv's
// SplitUVPlane of one NV12 chroma plane what splitting it once costs.
//
// Every entry runs in rounds, one after the other for all entries in each
// round, --runs one-frame runs per round (30 unless told); the round's best
// run is its time. An entry's time is the median over the rounds (--rounds,
// 7 unless told), with the lowest and highest round in brackets; a ratio is
// the median over the rounds of the ratio between the two entries' times of
// the same round, so a slow spell of the machine moves both sides of it.
// The process pins itself to the processor it starts on (--cpu=N: to that
// one). --level=NAME runs the methods at that level instead of the best,
// --filter=TEXT only the rows whose name contains TEXT, --all-methods
// every method of the list.
// Frame buffers start on 64-byte boundaries.
#include <libyuv.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "engine/converter.h"
#include "engine/fast/fast.h"
#include "engine/frame_contract.h"
#include "engine/method_table.h"

namespace {

using namespace quarv;

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr int kSequenceFrames = 2;

// n bytes on a 64-byte boundary.
class AlignedBytes {
  public:
    explicit AlignedBytes(std::size_t n)
        : p_(static_cast<uint8_t*>(::operator new(n, std::align_val_t(64)))), n_(n) {
        std::memset(p_.get(), 0, n);
    }
    uint8_t* data() const { return p_.get(); }
    std::size_t size() const { return n_; }

  private:
    struct Free {
        void operator()(uint8_t* p) const { ::operator delete(p, std::align_val_t(64)); }
    };
    std::unique_ptr<uint8_t, Free> p_;
    std::size_t n_;
};

// The sequence's pictures: a textured still background and a block that
// moves 3 pixels a frame, whose two fields differ as moving interlaced
// material's do; chroma changes across the block and down the frame.
struct Picture {
    std::vector<uint8_t> y, u, v;
};
std::vector<Picture> make_sequence() {
    const int32_t w = kWidth, h = kHeight, cw = w / 2, ch = h / 2;
    std::mt19937 rng(11);
    std::vector<uint8_t> texture(std::size_t(w) * h);
    for (uint8_t& t : texture) t = uint8_t(rng() % 24);
    std::vector<Picture> seq(kSequenceFrames);
    for (int f = 0; f < kSequenceFrames; ++f) {
        Picture& p = seq[f];
        p.y.resize(std::size_t(w) * h);
        p.u.resize(std::size_t(cw) * ch);
        p.v.resize(p.u.size());
        const int32_t x0 = w / 4 + 3 * f, y0 = h / 3, bw = w / 3, bh = h / 3;
        auto inside = [&](int32_t x, int32_t y) {
            return x >= x0 && x < x0 + bw && y >= y0 && y < y0 + bh;
        };
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c) {
                const std::size_t i = std::size_t(r) * w + c;
                int value = 40 + (c * 160) / w + (r * 40) / h + texture[i];
                if (inside(c, r)) value = (r & 1) ? 70 + (c + 2 * f) % 50 : 180 - (c + f) % 40;
                p.y[i] = uint8_t(std::clamp(value, 0, 255));
            }
        for (int32_t l = 0; l < ch; ++l)
            for (int32_t c = 0; c < cw; ++c) {
                const std::size_t i = std::size_t(l) * cw + c;
                const bool in = inside(2 * c, 2 * l);
                p.u[i] = uint8_t(in ? 90 + (l & 1) * 60 : 100 + (c * 50) / cw);
                p.v[i] = uint8_t(in ? 170 - (l & 1) * 50 : 140 - (l * 40) / ch);
            }
    }
    return seq;
}

// The sequence in one source layout: contiguous frames, strides the width.
struct SourceFrames {
    SourceLayout layout;
    std::vector<AlignedBytes> bytes;
    std::vector<SourceView> views;

    SourceFrames(SourceLayout l, const std::vector<Picture>& seq) : layout(l) {
        const int32_t cw = kWidth / 2, ch = kHeight / 2;
        for (const Picture& p : seq) {
            bytes.emplace_back(contiguous_source_bytes(l, kWidth, kHeight, kWidth));
            const SourceView s = contiguous_source(l, bytes.back().data(), kWidth, kHeight, kWidth);
            views.push_back(s);
            std::memcpy(const_cast<uint8_t*>(s.y), p.y.data(), p.y.size());
            uint8_t* u = const_cast<uint8_t*>(s.u);
            for (int32_t j = 0; j < ch; ++j)
                for (int32_t x = 0; x < cw; ++x) {
                    const std::size_t i = std::size_t(j) * cw + x;
                    if (is_interleaved(l)) {
                        const bool vu = l == SourceLayout::nv21;
                        u[j * s.u_stride + 2 * x] = vu ? p.v[i] : p.u[i];
                        u[j * s.u_stride + 2 * x + 1] = vu ? p.u[i] : p.v[i];
                    } else {
                        u[j * s.u_stride + x] = p.u[i];
                        const_cast<uint8_t*>(s.v)[j * s.v_stride + x] = p.v[i];
                    }
                }
        }
    }
};

// One destination frame of a layout: packed rows of 2 * width bytes, or
// planes of width and width / 2 bytes.
struct DestFrame {
    DestLayout layout;
    std::ptrdiff_t stride;
    AlignedBytes bytes;
    DestView view;
    explicit DestFrame(DestLayout l)
        : layout(l),
          stride(l == DestLayout::planar422 ? kWidth : 2 * kWidth),
          bytes(contiguous_dest_bytes(l, kHeight, stride)),
          view(contiguous_dest(l, bytes.data(), kHeight, stride)) {}
};

// An entry: a method through a converter, or a peer.
struct Entry {
    std::string name;
    int method = -1;       // -1: a peer
    std::string baseline;  // the entry its time is compared with, if any
    std::string peer;      // the libyuv entry beside it, if any
    std::function<void()> run;
    std::vector<double> ms;  // each round's best run
};

// The representative methods, from the list: for each column and family
// its first method, and auto's three choices; in list order.
std::vector<uint32_t> representative_methods() {
    std::vector<uint32_t> chosen;
    auto add = [&](uint32_t m) {
        if (std::find(chosen.begin(), chosen.end(), m) == chosen.end()) chosen.push_back(m);
    };
    for (uint32_t m = 0; m < uint32_t(kMethodCount); ++m) {
        bool first = true;
        for (uint32_t e = 0; e < m; ++e)
            if (std::strcmp(method_description(e).column, method_description(m).column) == 0 &&
                method_description(e).family == method_description(m).family)
                first = false;
        if (first) add(m);
    }
    for (int k = 0; k < kFrameKindCount; ++k) add(auto_method(FrameKind(k)));
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

// A layout as the guide writes it: "NV12", "planar 4:2:2".
std::string display_name(const char* layout) {
    if (std::strcmp(layout, "planar422") == 0) return "planar 4:2:2";
    std::string s = layout;
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double ratio(const Entry& a, const Entry& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.ms.size() && i < b.ms.size(); ++i)
        if (b.ms[i] > 0) r.push_back(a.ms[i] / b.ms[i]);
    return median(r);
}

std::string processor_name() {
    FILE* f = std::fopen("/proc/cpuinfo", "r");
    char line[512];
    std::string name = "unknown processor";
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "model name", 10) == 0 && std::strchr(line, ':')) {
            name = std::strchr(line, ':') + 2;
            name.erase(name.find_last_not_of(" \n") + 1);
            break;
        }
    if (f) std::fclose(f);
    return name;
}

bool parse_int(const char* arg, const char* prefix, int lo, int hi, int& out) {
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(arg, prefix, n) != 0) return false;
    char* end = nullptr;
    const long v = std::strtol(arg + n, &end, 10);
    if (end == arg + n || *end != '\0' || v < lo || v > hi) {
        std::fprintf(stderr, "%s: a number %d..%d is expected\n", arg, lo, hi);
        std::exit(2);
    }
    out = int(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7, runs = 30, cpu = -1;
    fast::SimdLevel level = fast::best_simd_level();
    std::string filter;
    bool all_methods = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all-methods") == 0) {
            all_methods = true;
            continue;
        }
        if (std::strncmp(argv[i], "--filter=", 9) == 0) {
            filter = argv[i] + 9;
            continue;
        }
        if (parse_int(argv[i], "--rounds=", 1, 99, rounds) ||
            parse_int(argv[i], "--runs=", 1, 10000, runs) ||
            parse_int(argv[i], "--cpu=", 0, 4095, cpu))
            continue;
        if (std::strncmp(argv[i], "--level=", 8) == 0) {
            const std::optional<fast::SimdLevel> l = fast::find_simd_level(argv[i] + 8);
            if (!l || int(*l) > int(fast::best_simd_level())) {
                std::fprintf(stderr, "%s: %s; this processor runs portable up to %s\n", argv[i],
                             l ? "not on this processor" : "no such level",
                             fast::simd_level_name(fast::best_simd_level()));
                return 2;
            }
            level = *l;
            continue;
        }
        std::fprintf(stderr,
                     "usage: %s [--rounds=N] [--runs=N] [--cpu=N] [--level=NAME] [--filter=TEXT] "
                     "[--all-methods]\n"
                     "unknown argument: %s\n",
                     argv[0], argv[i]);
        return 2;
    }
#if defined(__linux__)
    if (cpu < 0) cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
#endif

    const std::vector<Picture> seq = make_sequence();
    SourceFrames yv12(SourceLayout::yv12, seq), i420(SourceLayout::i420, seq),
        nv12(SourceLayout::nv12, seq);
    DestFrame yuy2(DestLayout::yuy2), uyvy(DestLayout::uyvy), yvyu(DestLayout::yvyu),
        planar(DestLayout::planar422);
    AlignedBytes i420_scratch(contiguous_source_bytes(SourceLayout::i420, kWidth, kHeight, kWidth));
    const SourceView scratch =
        contiguous_source(SourceLayout::i420, i420_scratch.data(), kWidth, kHeight, kWidth);

    std::vector<Entry> entries;
    auto add_peer = [&](std::string name, std::function<void()> run) {
        Entry e;
        e.name = std::move(name);
        e.run = std::move(run);
        entries.push_back(std::move(e));
    };
    const SourceView& s = i420.views[0];
    const int cw = kWidth / 2;
    add_peer("memcpy of the output bytes",
             [&, from = std::make_shared<AlignedBytes>(yuy2.bytes.size())] {
                 std::memcpy(yuy2.bytes.data(), from->data(), yuy2.bytes.size());
             });
    add_peer("libyuv I420ToYUY2", [&] {
        libyuv::I420ToYUY2(s.y, kWidth, s.u, cw, s.v, cw, yuy2.view.y, 2 * kWidth, kWidth, kHeight);
    });
    add_peer("libyuv I420ToYUY2, U and V swapped", [&] {
        libyuv::I420ToYUY2(s.y, kWidth, s.v, cw, s.u, cw, yvyu.view.y, 2 * kWidth, kWidth, kHeight);
    });
    add_peer("libyuv I420ToUYVY", [&] {
        libyuv::I420ToUYVY(s.y, kWidth, s.u, cw, s.v, cw, uyvy.view.y, 2 * kWidth, kWidth, kHeight);
    });
    add_peer("libyuv I420ToI422", [&] {
        libyuv::I420ToI422(s.y, kWidth, s.u, cw, s.v, cw, planar.view.y, kWidth, planar.view.u, cw,
                           planar.view.v, cw, kWidth, kHeight);
    });
    add_peer("libyuv SplitUVPlane of NV12 chroma", [&] {
        const SourceView& n = nv12.views[0];
        libyuv::SplitUVPlane(n.u, n.u_stride, const_cast<uint8_t*>(scratch.u), scratch.u_stride,
                             const_cast<uint8_t*>(scratch.v), scratch.v_stride, cw, kHeight / 2);
    });
    add_peer("libyuv NV12ToI420 + I420ToYUY2", [&] {
        const SourceView& n = nv12.views[0];
        uint8_t* su = const_cast<uint8_t*>(scratch.u);
        uint8_t* sv = const_cast<uint8_t*>(scratch.v);
        libyuv::NV12ToI420(n.y, kWidth, n.u, kWidth, const_cast<uint8_t*>(scratch.y), kWidth, su,
                           cw, sv, cw, kWidth, kHeight);
        libyuv::I420ToYUY2(scratch.y, kWidth, su, cw, sv, cw, yuy2.view.y, 2 * kWidth, kWidth,
                           kHeight);
    });

    // How a pair is converted: through the Converter; NV12 split into two
    // chroma planes by libyuv's SplitUVPlane first, then through the
    // Converter as I420 (what the interleaved chroma costs when it is split
    // once a frame); or by the fixed table's kernel of the level over a
    // contiguous YV12 frame and its HistoryBuffer.
    enum class Via { converter, split, fixed_table };
    struct Pair {
        SourceFrames* src;
        DestFrame* dst;
        const char* peer;
        Via via = Via::converter;
    };
    const Pair pairs[] = {
        {&yv12, &yuy2, "libyuv I420ToYUY2"},
        {&yv12, &yuy2, "libyuv I420ToYUY2", Via::fixed_table},
        {&i420, &yuy2, "libyuv I420ToYUY2"},
        {&nv12, &yuy2, "libyuv NV12ToI420 + I420ToYUY2"},
        {&nv12, &yuy2, "libyuv NV12ToI420 + I420ToYUY2", Via::split},
        {&nv12, &uyvy, "libyuv NV12ToI420 + I420ToYUY2"},
        {&yv12, &uyvy, "libyuv I420ToUYVY"},
        {&yv12, &yvyu, "libyuv I420ToYUY2, U and V swapped"},
        {&yv12, &planar, "libyuv I420ToI422"},
    };
    std::vector<std::unique_ptr<Converter>> converters;
    auto entry_name = [](uint32_t m, const Pair& p) {
        return std::string(method_description(m).name) + " " + layout_name(p.src->layout) +
               (p.via == Via::split ? " split" : "") + " -> " + layout_name(p.dst->layout) +
               (p.via == Via::fixed_table ? " (fixed table)" : "");
    };
    std::vector<uint32_t> methods = representative_methods();
    if (all_methods) {
        methods.clear();
        for (uint32_t m = 0; m < uint32_t(kMethodCount); ++m) methods.push_back(m);
    }
    for (uint32_t m : methods) {
        for (const Pair& p : pairs) {
            Entry e;
            e.method = int(m);
            e.name = entry_name(m, p);
            if (e.name.find(filter) == std::string::npos) continue;
            if (&p != &pairs[0]) e.baseline = entry_name(m, pairs[0]);
            e.peer = p.peer;
            converters.push_back(std::make_unique<Converter>(level));
            Converter* c = converters.back().get();
            const bool sequence = keeps_history(m);
            auto frame = std::make_shared<int>(0);
            if (p.via == Via::fixed_table) {
                const ConversionMethod kernel = level == fast::SimdLevel::portable
                                                    ? ReferenceMethodTable[m]
                                                    : fast::kernel_table(level)[m];
                auto history = std::make_shared<AlignedBytes>(
                    std::size_t(history_buffer_bytes(kWidth, kHeight)));
                std::memcpy(history->data() + luma_plane_bytes(kWidth, kHeight),
                            &kDefaultKernelParams, sizeof kDefaultKernelParams);
                e.run = [kernel, p, sequence, frame, history] {
                    kernel(p.dst->view.y, p.src->bytes[*frame].data(), history->data(), kWidth,
                           kWidth, kHeight);
                    if (sequence) *frame = (*frame + 1) % kSequenceFrames;
                };
                for (int i = 0; i < kSequenceFrames; ++i) e.run();
                entries.push_back(std::move(e));
                continue;
            }
            e.run = [c, p, m, sequence, frame, &scratch] {
                SourceView v = p.src->views[*frame];
                if (p.via == Via::split) {
                    uint8_t* su = const_cast<uint8_t*>(scratch.u);
                    uint8_t* sv = const_cast<uint8_t*>(scratch.v);
                    libyuv::SplitUVPlane(v.u, v.u_stride, su, scratch.u_stride, sv,
                                         scratch.v_stride, kWidth / 2, kHeight / 2);
                    v.layout = SourceLayout::i420;
                    v.u = su, v.u_stride = scratch.u_stride;
                    v.v = sv, v.v_stride = scratch.v_stride;
                }
                const ConvertResult r = c->convert(v, p.dst->view, m);
                if (r != ConvertResult::ok) {
                    std::fprintf(stderr, "convert: %s\n", describe(r));
                    std::exit(1);
                }
                if (sequence) *frame = (*frame + 1) % kSequenceFrames;
            };
            // One pass over the sequence, so that the timed frames of a
            // history method meet the history of the frame before them.
            for (int i = 0; i < kSequenceFrames; ++i) e.run();
            entries.push_back(std::move(e));
        }
    }

    // Round -1 warms the caches and the clock and is not kept.
    using Clock = std::chrono::steady_clock;
    for (int r = -1; r < rounds; ++r)
        for (Entry& e : entries) {
            double best = 1e30;
            e.run();  // the entry's buffers into the caches, as its runs leave them
            for (int i = 0; i < runs; ++i) {
                const auto t0 = Clock::now();
                e.run();
                const auto t1 = Clock::now();
                best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
            if (r >= 0) e.ms.push_back(best);
        }

    auto find = [&](const std::string& name) -> const Entry* {
        for (const Entry& e : entries)
            if (e.name == name) return &e;
        return nullptr;
    };
    auto spread = [](const Entry& e) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f [%.3f-%.3f]", median(e.ms),
                      *std::min_element(e.ms.begin(), e.ms.end()),
                      *std::max_element(e.ms.begin(), e.ms.end()));
        return std::string(buf);
    };
    std::printf(
        "%dx%d, %s at %s, pinned to processor %d; each time the median over %d rounds of the "
        "round's best of %d runs [lowest-highest round], ms; ratios the median over the rounds "
        "(lower is faster)\n\n",
        kWidth, kHeight, processor_name().c_str(), fast::simd_level_name(level), cpu, rounds, runs);
    std::printf("%-40s %-24s\n", "peer", "ms");
    for (const Entry& e : entries)
        if (e.method < 0) std::printf("%-40s %-24s\n", e.name.c_str(), spread(e).c_str());
    std::printf("\n%-36s %-24s %14s %10s  %s\n", "method and layouts", "ms", "/yv12->yuy2",
                "/libyuv", "libyuv peer");
    for (const Entry& e : entries) {
        if (e.method < 0) continue;
        const Entry* base = e.baseline.empty() ? nullptr : find(e.baseline);
        const Entry* peer = find(e.peer);
        char to_base[16] = "-";
        if (base) std::snprintf(to_base, sizeof to_base, "%.3f", ratio(e, *base));
        std::printf("%-36s %-24s %14s %10.2f  %s\n", e.name.c_str(), spread(e).c_str(), to_base,
                    peer ? ratio(e, *peer) : 0.0, e.peer.c_str());
    }

    // The same as a Markdown table, a method a row: its YV12 -> YUY2 time,
    // then each pair's time over it, with the ratio to libyuv's peer in
    // brackets.
    std::printf("\n| method | YV12 → YUY2, ms |");
    for (const Pair& p : pairs)
        if (&p != &pairs[0])
            std::printf(" %s%s → %s%s |", display_name(layout_name(p.src->layout)).c_str(),
                        p.via == Via::split ? " split" : "",
                        display_name(layout_name(p.dst->layout)).c_str(),
                        p.via == Via::fixed_table ? ", fixed table" : "");
    std::printf("\n|---|---|");
    for (std::size_t i = 1; i < std::size(pairs); ++i) std::printf("---|");
    std::printf("\n");
    for (uint32_t m : methods) {
        const Entry* base = find(entry_name(m, pairs[0]));
        if (!base) continue;
        const Entry* base_peer = find(base->peer);
        std::printf("| %s | %s (%.2f) |", method_description(m).name, spread(*base).c_str(),
                    base_peer ? ratio(*base, *base_peer) : 0.0);
        for (const Pair& p : pairs) {
            if (&p == &pairs[0]) continue;
            const Entry* e = find(entry_name(m, p));
            const Entry* peer = e ? find(e->peer) : nullptr;
            if (e)
                std::printf(" %.2f (%.2f) |", ratio(*e, *base), peer ? ratio(*e, *peer) : 0.0);
            else
                std::printf(" - |");
        }
        std::printf("\n");
    }
    return 0;
}
