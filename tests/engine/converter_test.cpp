// The Converter: every source layout into every destination layout, with
// rows longer than the picture and planes in separate blocks, gives the
// chroma the fixed table's reference kernels give for the same picture as a
// contiguous YV12 frame into YUY2, at every instruction-set level; bad views
// are refused before anything is written; and the history is cleared exactly
// at the points of its one rule.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/converter.h"
#include "engine/engine.h"
#include "engine/fast/fast.h"
#include "frame_fixture.h"

namespace quarv {
namespace {

using fast::SimdLevel;

constexpr uint8_t kPad = 0x5A;  // bytes outside the picture

// One picture: luma w x h, chroma (w / 2) x (h / 2) per plane.
struct Picture {
    int32_t w, h;
    std::vector<uint8_t> y, u, v;
    Picture(int32_t width, int32_t height, std::mt19937& rng)
        : w(width),
          h(height),
          y(std::size_t(width) * height),
          u(std::size_t(width / 2) * (height / 2)),
          v(u.size()) {
        for (auto* p : {&y, &u, &v})
            for (auto& b : *p) b = uint8_t(rng() % 4 == 0 ? (rng() & 1) * 255 : rng());
    }
    // The same picture moved: a band of rows changes, as in a sequence.
    void move(std::mt19937& rng) {
        if (y.empty()) return;
        const int32_t r0 = int32_t(rng() % uint32_t(h)), rows = 1 + int32_t(rng() % uint32_t(h));
        for (int32_t r = r0; r < std::min(h, r0 + rows); ++r)
            for (int32_t c = w - 1; c > 0; --c)
                y[std::size_t(r) * w + c] = y[std::size_t(r) * w + c - 1];
        for (auto& b : u)
            if (rng() % 8 == 0) b = uint8_t(rng());
    }
};

using Block = test::BlockAt;

// The picture in one source layout, each plane its own block, rows `pad`
// bytes longer than they need be.
struct Source {
    Block y, c1, c2;
    SourceView view;
    Source(const Picture& p, SourceLayout layout, int32_t pad, std::size_t offset = 0)
        : y(std::size_t(p.w + pad) * p.h, kPad, offset),
          c1(std::size_t((p.w / 2) * (is_interleaved(layout) ? 2 : 1) + pad) * (p.h / 2), kPad,
             offset),
          c2(is_interleaved(layout) ? 0 : std::size_t(p.w / 2 + pad) * (p.h / 2), kPad, offset) {
        const int32_t cw = p.w / 2, ch = p.h / 2;
        const std::ptrdiff_t ys = p.w + pad;
        const std::ptrdiff_t cs = (is_interleaved(layout) ? 2 * cw : cw) + pad;
        for (int32_t r = 0; r < p.h; ++r)
            std::memcpy(y.data() + r * ys, p.y.data() + std::size_t(r) * p.w, std::size_t(p.w));
        for (int32_t j = 0; j < ch; ++j)
            for (int32_t x = 0; x < cw; ++x) {
                const uint8_t cu = p.u[std::size_t(j) * cw + x], cv = p.v[std::size_t(j) * cw + x];
                if (layout == SourceLayout::nv12) {
                    c1.data()[j * cs + 2 * x] = cu, c1.data()[j * cs + 2 * x + 1] = cv;
                } else if (layout == SourceLayout::nv21) {
                    c1.data()[j * cs + 2 * x] = cv, c1.data()[j * cs + 2 * x + 1] = cu;
                } else {
                    // yv12 keeps V in the first block, i420 U: the order in
                    // memory must not matter.
                    const bool v_first = layout == SourceLayout::yv12;
                    c1.data()[j * cs + x] = v_first ? cv : cu;
                    c2.data()[j * cs + x] = v_first ? cu : cv;
                }
            }
        view.layout = layout;
        view.width = p.w;
        view.height = p.h;
        view.y = y.data();
        view.y_stride = ys;
        if (is_interleaved(layout)) {
            view.u = c1.data();
            view.u_stride = cs;
        } else {
            const bool v_first = layout == SourceLayout::yv12;
            view.u = v_first ? c2.data() : c1.data();
            view.v = v_first ? c1.data() : c2.data();
            view.u_stride = view.v_stride = cs;
        }
    }
};

// A destination of one layout, rows `pad` bytes longer than the picture's.
struct Dest {
    Block y, u, v;
    DestView view;
    Dest(int32_t w, int32_t h, DestLayout layout, int32_t pad)
        : y(std::size_t((layout == DestLayout::planar422 ? w : 4 * (w / 2)) + pad) * h, kPad),
          u(layout == DestLayout::planar422 ? std::size_t(w / 2 + pad) * h : 0, kPad),
          v(u.size(), kPad) {
        view.layout = layout;
        view.y = y.data();
        view.y_stride = (layout == DestLayout::planar422 ? w : 4 * (w / 2)) + pad;
        if (layout == DestLayout::planar422) {
            view.u = u.data(), view.v = v.data();
            view.u_stride = view.v_stride = w / 2 + pad;
        }
    }
};

// The fixed table's reference kernel over the picture as a contiguous YV12
// frame, into YUY2 rows of exactly 4 * (w / 2) bytes, on a history the caller keeps.
struct Expected {
    std::vector<uint8_t> yuy2;
    int32_t row;
};
Expected legacy_frame(const Picture& p, int method, std::vector<uint8_t>& history,
                      const KernelParams& params) {
    // The legacy frame's width is its stride; an odd width has w / 2 pairs
    // and (w * h) >> 2-byte chroma planes of stride w >> 1.
    const int32_t w = p.w, h = p.h, cw = w / 2, ch = h / 2;
    std::vector<uint8_t> src(std::size_t(input_frame_bytes(w, h)), 0);
    std::memcpy(src.data(), p.y.data(), p.y.size());
    uint8_t* vplane = src.data() + luma_plane_bytes(w, h);
    uint8_t* uplane = vplane + chroma_plane_bytes(w, h);
    for (int32_t j = 0; j < ch; ++j)
        for (int32_t x = 0; x < cw; ++x) {
            uplane[j * cw + x] = p.u[std::size_t(j) * cw + x];
            vplane[j * cw + x] = p.v[std::size_t(j) * cw + x];
        }
    // out_width = w rounded down to pairs, so rows are exactly 4 * cw bytes.
    Expected e{std::vector<uint8_t>(std::size_t(4) * cw * h, kPad), 4 * cw};
    const std::size_t need = std::size_t(history_buffer_bytes(w, h));
    if (history.size() != need) history.assign(need, 0);
    std::memcpy(history.data() + luma_plane_bytes(w, h), &params, sizeof params);
    if (cw > 0 && h > 0)
        ReferenceMethodTable[method](e.yuy2.data(), src.data(), history.data(), w, 2 * cw, h);
    return e;
}

// Empty when the destination holds the expected picture and nothing else.
std::string check_dest(const Expected& e, Dest& d, int32_t w, int32_t h, const Picture& p) {
    const int32_t cw = w / 2;
    std::ostringstream s;
    auto differ = [&](const char* what, int32_t r, int32_t x, int got, int want) {
        s << what << " row " << r << " column " << x << ": " << got << ", expected " << want;
        return s.str();
    };
    const DestView& v = d.view;
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* er = e.yuy2.data() + std::size_t(r) * e.row;
        for (int32_t x = 0; x < cw; ++x) {
            const uint8_t y0 = er[4 * x], cu = er[4 * x + 1], y1 = er[4 * x + 2],
                          cv = er[4 * x + 3];
            uint8_t g[4] = {};
            switch (v.layout) {
                case DestLayout::yuy2:
                    std::memcpy(g, v.y + r * v.y_stride + 4 * x, 4);
                    break;
                case DestLayout::uyvy: {
                    const uint8_t* q = v.y + r * v.y_stride + 4 * x;
                    g[0] = q[1], g[1] = q[0], g[2] = q[3], g[3] = q[2];
                    break;
                }
                case DestLayout::yvyu: {
                    const uint8_t* q = v.y + r * v.y_stride + 4 * x;
                    g[0] = q[0], g[1] = q[3], g[2] = q[2], g[3] = q[1];
                    break;
                }
                case DestLayout::planar422:
                    g[0] = v.y[r * v.y_stride + 2 * x], g[2] = v.y[r * v.y_stride + 2 * x + 1];
                    g[1] = v.u[r * v.u_stride + x], g[3] = v.v[r * v.v_stride + x];
                    break;
            }
            const uint8_t want[4] = {y0, cu, y1, cv};
            static const char* const names[4] = {"Y0", "U", "Y1", "V"};
            for (int i = 0; i < 4; ++i)
                if (g[i] != want[i]) return differ(names[i], r, x, g[i], want[i]);
        }
    }
    // Nothing outside the picture is written; a planar destination gets an
    // odd width's last luma column.
    const bool planar = v.layout == DestLayout::planar422;
    const int32_t written = planar ? 2 * cw : 4 * cw;
    for (int32_t r = 0; r < h; ++r)
        for (std::ptrdiff_t b = written; b < v.y_stride; ++b) {
            const uint8_t got = v.y[r * v.y_stride + b];
            const bool last_luma = planar && (w & 1) && b == w - 1 && cw > 0;
            const uint8_t want = last_luma ? p.y[std::size_t(r) * w + b] : kPad;
            if (got != want) return differ("padding", r, int32_t(b), got, want);
        }
    if (planar)
        for (const Block* c : {&d.u, &d.v})
            for (int32_t r = 0; r < h; ++r)
                for (std::ptrdiff_t b = cw; b < v.u_stride; ++b)
                    if (c->data()[std::size_t(r * v.u_stride + b)] != kPad)
                        return differ("chroma padding", r, int32_t(b),
                                      c->data()[r * v.u_stride + b], kPad);
    return {};
}

// Every level this processor has (avx2_vnni may be missing below avx512).
std::vector<SimdLevel> levels() {
    std::vector<SimdLevel> v;
    for (int l = 0; l < fast::kSimdLevelCount; ++l)
        if (fast::has_simd_level(SimdLevel(l))) v.push_back(SimdLevel(l));
    return v;
}

struct Size {
    int32_t w, h;
};

// Every method, level and layout pair on pictures of a few sizes: odd and
// even, below one vector step, around one and two steps of the widest
// vectors (32 and 64 pairs), rows of whole steps of both (256), and
// sequences of three frames for the methods that keep history.
class ConverterLayouts : public ::testing::TestWithParam<SimdLevel> {};

TEST_P(ConverterLayouts, EveryLayoutPairGivesTheReferenceChroma) {
    const Size sizes[] = {{2, 2},   {7, 5},   {14, 9},   {62, 6},   {64, 8},
                          {66, 11}, {127, 7}, {130, 12}, {256, 10}, {258, 5}};
    int failures = 0;
    for (int method = 0; method < kMethodCount && failures < 5; ++method) {
        for (const Size& size : sizes) {
            for (int s = 0; s < kSourceLayoutCount; ++s) {
                for (int d = 0; d < kDestLayoutCount; ++d) {
                    std::mt19937 rng(uint32_t(method * 7919 + size.w * 31 + size.h + s * 5 + d));
                    Picture pic(size.w, size.h, rng);
                    Converter converter(GetParam());
                    std::vector<uint8_t> history;
                    const int frames = keeps_history(uint32_t(method)) ? 3 : 1;
                    for (int frame = 0; frame < frames; ++frame) {
                        if (frame) pic.move(rng);
                        const KernelParams params{int32_t(rng() % 64), int32_t(rng() % 64),
                                                  int32_t(rng() % 4)};
                        // The legacy kernel keeps its own history across the frames.
                        const Expected e = legacy_frame(pic, method, history, params);
                        const int32_t pad = int32_t(rng() % 9);
                        Source src(pic, SourceLayout(s), pad);
                        Dest dst(size.w, size.h, DestLayout(d), pad);
                        ASSERT_EQ(converter.convert(src.view, dst.view, uint32_t(method), params),
                                  ConvertResult::ok);
                        const std::string why = check_dest(e, dst, size.w, size.h, pic);
                        if (!why.empty() && ++failures <= 5)
                            ADD_FAILURE()
                                << "method " << method << " " << kMethodDescriptions[method].name
                                << ", " << fast::simd_level_name(GetParam()) << ", "
                                << layout_name(SourceLayout(s)) << " -> "
                                << layout_name(DestLayout(d)) << ", " << size.w << "x" << size.h
                                << " pad " << pad << ", frame " << frame << ": " << why;
                    }
                }
            }
        }
    }
}

// Every method from every source layout over sources 32, 0, 16, 32 and 48
// bytes past a 64-byte boundary in turn (one history across the frames for
// methods 14 and 15): rows at one offset (256 wide), alternating between
// two (160), and of no multiple of 32 (130).
TEST_P(ConverterLayouts, EveryMethodOverSourcesAtEachOffset) {
    const auto& offsets = test::kSourceOffsets;
    int failures = 0;
    for (uint32_t method = 0; method < uint32_t(kMethodCount); ++method)
        for (const Size size : {Size{256, 10}, Size{160, 9}, Size{130, 12}})
            for (int s = 0; s < kSourceLayoutCount; ++s) {
                std::mt19937 rng(method * 31 + uint32_t(size.w + s));
                Picture pic(size.w, size.h, rng);
                Converter converter(GetParam());
                std::vector<uint8_t> history;
                for (int frame = 0; frame < 5; ++frame) {
                    if (frame) pic.move(rng);
                    const KernelParams params{int32_t(rng() % 64), int32_t(rng() % 64),
                                              int32_t(rng() % 4)};
                    const Expected e = legacy_frame(pic, int(method), history, params);
                    Source src(pic, SourceLayout(s), 0, offsets[frame]);
                    Dest dst(size.w, size.h, DestLayout::yuy2, 0);
                    ASSERT_EQ(converter.convert(src.view, dst.view, method, params),
                              ConvertResult::ok);
                    const std::string why = check_dest(e, dst, size.w, size.h, pic);
                    if (!why.empty() && ++failures <= 5)
                        ADD_FAILURE()
                            << "method " << method << ", " << fast::simd_level_name(GetParam())
                            << ", " << layout_name(SourceLayout(s)) << ", " << size.w << "x"
                            << size.h << ", frame " << frame << " at offset " << offsets[frame]
                            << ": " << why;
                }
            }
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, ConverterLayouts, ::testing::ValuesIn(levels()),
                         [](const auto& info) {
                             return std::string(fast::simd_level_name(info.param));
                         });

const uint32_t kAdapt = test::history_methods()[0], kAdaptAlt = test::history_methods()[1];

// Views the converter refuses, each with what it says; nothing is written.
TEST(ConverterChecks, BadViewsAreRefusedBeforeAnythingIsWritten) {
    std::vector<uint8_t> in(64 * 16 * 2, 1), out(64 * 16 * 4, kPad);
    auto src = [&]() { return contiguous_source(SourceLayout::i420, in.data(), 16, 8, 16); };
    auto dst = [&]() { return contiguous_dest(DestLayout::yuy2, out.data(), 8, 32); };
    struct Row {
        const char* what;
        void (*spoil)(SourceView&, DestView&);
        ConvertResult expected;
    };
    const Row rows[] = {
        {"negative width", [](SourceView& s, DestView&) { s.width = -2; }, ConvertResult::bad_size},
        {"frame beyond 32-bit offsets",
         [](SourceView& s, DestView&) { s.width = 65536, s.height = 65536; },
         ConvertResult::bad_size},
        {"no luma plane", [](SourceView& s, DestView&) { s.y = nullptr; },
         ConvertResult::missing_plane},
        {"no V plane", [](SourceView& s, DestView&) { s.v = nullptr; },
         ConvertResult::missing_plane},
        {"luma stride below the width", [](SourceView& s, DestView&) { s.y_stride = 15; },
         ConvertResult::bad_stride},
        {"odd width's luma stride one byte short of its last column",
         [](SourceView& s, DestView&) { s.width = 15, s.y_stride = 14; },
         ConvertResult::bad_stride},
        {"negative chroma stride", [](SourceView& s, DestView&) { s.u_stride = -8; },
         ConvertResult::bad_stride},
        {"interleaved chroma stride below two samples a pair",
         [](SourceView& s, DestView&) { s.layout = SourceLayout::nv12, s.u_stride = 8; },
         ConvertResult::bad_stride},
        {"packed row below 4 bytes a pair", [](SourceView&, DestView& d) { d.y_stride = 31; },
         ConvertResult::bad_stride},
        {"planar destination without its V plane",
         [](SourceView&, DestView& d) {
             d.layout = DestLayout::planar422, d.u = d.y, d.u_stride = 8;
         },
         ConvertResult::missing_plane},
        {"unknown destination layout", [](SourceView&, DestView& d) { d.layout = DestLayout(9); },
         ConvertResult::bad_size},
    };
    for (const Row& r : rows) {
        SourceView s = src();
        DestView d = dst();
        r.spoil(s, d);
        Converter c;
        EXPECT_EQ(c.convert(s, d, 0), r.expected) << r.what;
        EXPECT_EQ(Converter::check(s, d), r.expected) << r.what;
    }
    Converter c;
    EXPECT_EQ(c.convert(src(), dst(), uint32_t(kMethodCount)), ConvertResult::bad_method);
    EXPECT_EQ(c.convert(src(), dst(), kAdapt, {256, 0, 0}), ConvertResult::bad_parameters);
    EXPECT_EQ(c.convert(src(), dst(), kAdapt, {0, 0, 4}), ConvertResult::bad_parameters);
    for (uint8_t b : out) ASSERT_EQ(b, kPad);
    // A picture without a pair or a row needs no planes at all.
    SourceView empty;
    empty.width = 1, empty.height = 9;
    EXPECT_EQ(c.convert(empty, DestView{}, 3), ConvertResult::ok);
}

// The history's one rule, seen through the first history method's output: with the
// previous frame's luma equal to this frame's nothing moves, so a frame
// converted after a cleared history (everything differs from zero) looks
// different from one converted on a kept history.
TEST(ConverterHistory, ClearedExactlyAtTheRulesPoints) {
    const int32_t w = 32, h = 16;
    std::mt19937 rng(7);
    Picture pic(w, h, rng);
    Source src(pic, SourceLayout::i420, 0);
    auto frame = [&](Converter& c, uint32_t method) {
        Dest d(w, h, DestLayout::yuy2, 0);
        // "frame diff" marks every moving pair, so the output shows the history.
        EXPECT_EQ(c.convert(src.view, d.view, method, {32, 1, kDisplayFrameDiff}),
                  ConvertResult::ok);
        return std::vector<uint8_t>(d.y.data(), d.y.data() + d.y.size());
    };
    Converter fresh;
    const std::vector<uint8_t> first = frame(fresh, kAdapt);
    EXPECT_TRUE(fresh.history_was_cleared());
    const std::vector<uint8_t> kept = frame(fresh, kAdapt);
    EXPECT_FALSE(fresh.history_was_cleared());
    ASSERT_NE(first, kept) << "the picture must show motion against a cleared history";

    struct Row {
        const char* what;
        void (*between)(Converter&);  // after a frame of kAdapt
        uint32_t next_method;
        bool cleared;
    };
    const Row rows[] = {
        {"an ordinary frame", [](Converter&) {}, kAdapt, false},
        {"a discontinuity", [](Converter& c) { c.discontinuity(); }, kAdapt, true},
        {"a new stream", [](Converter& c) { c.reset(); }, kAdapt, true},
        {"a switch onto the other history method", [](Converter&) {}, kAdaptAlt, true},
        {"a switch not followed, by a host that keeps its history",
         [](Converter& c) { c.clear_on_method_switch(false); }, kAdaptAlt, false},
    };
    for (const Row& r : rows) {
        Converter c;
        frame(c, kAdapt);
        frame(c, kAdapt);
        r.between(c);
        frame(c, r.next_method);
        EXPECT_EQ(c.history_was_cleared(), r.cleared) << r.what;
    }
    // A switch away and back onto the method clears, a change of size too.
    Converter c;
    frame(c, kAdapt);
    frame(c, 3);
    frame(c, kAdapt);
    EXPECT_TRUE(c.history_was_cleared()) << "a switch onto a history method";
    Picture small(16, 8, rng);
    Source s2(small, SourceLayout::i420, 0);
    Dest d2(16, 8, DestLayout::yuy2, 0);
    ASSERT_EQ(c.convert(s2.view, d2.view, kAdapt), ConvertResult::ok);
    EXPECT_TRUE(c.history_was_cleared()) << "a new size";
}

// A host's own history buffer: the converter keeps the history there, gives
// the same output as with its own, and refuses a frame that needs more than
// the buffer holds without writing anything.
TEST(ConverterHistory, KeptInTheHostsBufferWhenGivenOne) {
    const int32_t w = 32, h = 16;
    std::mt19937 rng(11);
    Picture pic(w, h, rng);
    Source src(pic, SourceLayout::nv12, 0);
    const KernelParams params = {32, 1, kDisplayFrameDiff};
    Converter own, hosted;
    std::vector<uint8_t> buffer(std::size_t(w) * h + kHistoryTailBytes, 0xEE);
    hosted.use_history_buffer(buffer.data(), buffer.size());
    for (int k = 0; k < 3; ++k) {
        Dest a(w, h, DestLayout::uyvy, 0), b(w, h, DestLayout::uyvy, 0);
        ASSERT_EQ(own.convert(src.view, a.view, 14, params), ConvertResult::ok);
        ASSERT_EQ(hosted.convert(src.view, b.view, 14, params), ConvertResult::ok);
        EXPECT_EQ(std::memcmp(a.y.data(), b.y.data(), a.y.size()), 0) << "frame " << k;
        if (k < 2) {
            pic.move(rng);
            src = Source(pic, SourceLayout::nv12, 0);
        }
    }
    // The last frame's luma is in the host's buffer.
    EXPECT_EQ(std::memcmp(buffer.data(), pic.y.data(), pic.y.size()), 0);

    Converter small;
    std::vector<uint8_t> too_small(std::size_t(w) * h + kHistoryTailBytes - 1, 0xEE);
    small.use_history_buffer(too_small.data(), too_small.size());
    Dest d(w, h, DestLayout::uyvy, 0);
    EXPECT_EQ(small.convert(src.view, d.view, 14), ConvertResult::no_memory);
    EXPECT_EQ(d.y.data()[0], kPad);
    EXPECT_EQ(too_small[0], 0xEE);
    // A method without history needs none.
    EXPECT_EQ(small.convert(src.view, d.view, 3), ConvertResult::ok);
}

}  // namespace
}  // namespace quarv
