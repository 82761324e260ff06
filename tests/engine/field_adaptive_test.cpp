// The field-adaptive methods 14 and 15: detections, decisions, marks and the
// history they keep between frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "frame_fixture.h"

namespace quarv::test {
namespace {

constexpr int kAdapt = 14;
constexpr int kAdaptAlt = 15;

// Runs one frame through a table with the given previous luma in the history
// area and the given KernelParams; returns the output, leaves the history.
struct Outcome {
    OutputFrame out;
    std::vector<uint8_t> history;
};

Outcome run(const KernelTable& table, int method, InputFrame& in, const std::vector<uint8_t>& prev,
            KernelParams params, int32_t out_width = -1) {
    if (out_width < 0) out_width = in.width;
    Outcome r{OutputFrame(out_width, in.height), std::vector<uint8_t>(prev)};
    r.history.resize(history_buffer_bytes(in.width, in.height), 0);
    std::memcpy(r.history.data() + luma_plane_bytes(in.width, in.height), &params, sizeof params);
    table[method](r.out.bytes.data(), in.bytes.data(), r.history.data(), in.width, out_width,
                  in.height);
    return r;
}

// A straightforward model of one call, with the motion flags in an array of
// their own rather than in the history area.
OutputFrame model(int method, InputFrame& in, const std::vector<uint8_t>& prev, KernelParams k) {
    const int32_t W = in.width, H = in.height, cw = W / 2, ch = H / 2;
    OutputFrame out(W, H);
    auto Y = [&](int32_t y, int32_t c) { return int32_t(in.y(y, c)); };
    auto left = [](int32_t x) { return x ? 2 * x - 1 : 0; };
    std::vector<int> moving(std::size_t(W) * H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < cw; ++x) {
            int32_t d = 0;
            for (int32_t c : {left(x), 2 * x, 2 * x + 1}) d += std::abs(Y(y, c) - prev[y * W + c]);
            moving[y * cw + x] = d >= k.frame_threshold;
        }
    auto put = [&](int32_t y, int32_t x, int32_t y0, int32_t u, int32_t y1, int32_t v) {
        uint8_t* o = out.bytes.data() + std::size_t(y) * 2 * W + 4 * x;
        o[0] = uint8_t(y0), o[1] = uint8_t(u), o[2] = uint8_t(y1), o[3] = uint8_t(v);
    };
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < cw; ++x) {
            const int32_t y0 = Y(y, 2 * x), y1 = Y(y, 2 * x + 1);
            if (y == 0 || y == H - 1) {
                const int32_t line = y == 0 ? 0 : ch - 1;
                put(y, x, y0, in.u(line, x), y1, in.v(line, x));
                continue;
            }
            int32_t fd = 0;
            for (int32_t c : {left(x), 2 * x, 2 * x + 1})
                fd += std::abs(2 * Y(y, c) - Y(y - 1, c) - Y(y + 1, c));
            const bool combs = fd >= k.field_threshold;
            const bool near =
                moving[(y - 1) * cw + x] + moving[y * cw + x] + moving[(y + 1) * cw + x] >= 1;
            bool mark, field;
            switch (k.display_mode) {
                case 1:
                    mark = combs && near, field = false;
                    break;
                case 2:
                    mark = near, field = !near;
                    break;
                case 3:
                    mark = combs, field = false;
                    break;
                default:
                    mark = false, field = combs && near;
                    break;
            }
            if (method == kAdaptAlt) field = true;
            if (mark) {
                put(y, x, 255 - y0, 127, 255 - y1, 127);
            } else if (field) {
                const int32_t M = (y & 1) + 2 * (y >> 2);
                int32_t N = (y & 3) <= 1 ? M - 2 : M + 2;
                if (N < 0 || N > ch - 1) N = M;
                int32_t wm, wn, sh;
                if (method == kAdaptAlt)
                    wm = 3, wn = 1, sh = 2;
                else if ((y & 3) == 0 || (y & 3) == 3)
                    wm = 7, wn = 1, sh = 3;
                else
                    wm = 5, wn = 3, sh = 3;
                put(y, x, y0, (wm * in.u(M, x) + wn * in.u(N, x)) >> sh, y1,
                    (wm * in.v(M, x) + wn * in.v(N, x)) >> sh);
            } else {
                const int32_t kk = y >> 1, s = (y & 1) ? 1 : -1;
                put(y, x, y0, (7 * in.u(kk, x) + in.u(kk + s, x)) >> 3, y1,
                    (7 * in.v(kk, x) + in.v(kk + s, x)) >> 3);
            }
        }
    return out;
}

std::vector<uint8_t> luma_of(InputFrame& in) {
    return std::vector<uint8_t>(in.luma(), in.luma() + luma_plane_bytes(in.width, in.height));
}

// Pictures whose luma moves a little between frames, so that every
// combination of combing and motion occurs.
void next_frame(InputFrame& in, std::mt19937& rng) {
    for (int32_t r = 0; r < in.height; ++r)
        for (int32_t c = 0; c < in.width; ++c) {
            const uint32_t roll = rng() % 8;
            if (roll < 3)
                in.y(r, c) = uint8_t(in.y(r, c) + int(rng() % 41) - 20);
            else if (roll == 3)
                in.y(r, c) = uint8_t(rng());
        }
    for (int32_t j = 0; j < in.ch(); ++j)
        for (int32_t x = 0; x < in.cw(); ++x)
            in.u(j, x) = uint8_t(rng()), in.v(j, x) = uint8_t(rng());
}

TEST(FieldAdaptive, SequencesMatchTheModelAndLeaveTheLumaInTheHistory) {
    std::mt19937 rng(1415);
    for (int method : {kAdapt, kAdaptAlt})
        for (int t = 0; t < 2; ++t)
            for (int32_t height : {2, 4, 6, 8, 10, 18}) {
                const int32_t width = 2 * int32_t(1 + rng() % 12);
                InputFrame in(width, height);
                in.fill_random(rng);
                std::vector<uint8_t> history(luma_plane_bytes(width, height), 0);
                for (int frame = 0; frame < 6; ++frame) {
                    const KernelParams k{int32_t(rng() % 96), int32_t(rng() % 64),
                                         int32_t(frame % 4)};
                    const OutputFrame expected = model(method, in, history, k);
                    Outcome r = run(kTables[t], method, in, history, k);
                    ASSERT_EQ(r.out.bytes, expected.bytes)
                        << kTableNames[t] << " method " << method << " " << width << "x" << height
                        << " frame " << frame;
                    ASSERT_EQ(0, std::memcmp(r.history.data(), in.luma(), history.size()));
                    KernelParams after;
                    std::memcpy(&after, r.history.data() + history.size(), sizeof after);
                    ASSERT_EQ(0, std::memcmp(&after, &k, sizeof k)) << "KernelParams changed";
                    history = luma_of(in);
                    next_frame(in, rng);
                }
            }
}

// A frame with combing everywhere: field 0 bright, field 1 dark.
InputFrame combed(int32_t width, int32_t height) {
    InputFrame in(width, height);
    for (int32_t r = 0; r < height; ++r) in.set_luma_row(r, (r & 1) ? 40 : 200);
    for (int32_t j = 0; j < in.ch(); ++j)
        in.set_u_line(j, uint8_t(20 * j + 10)), in.set_v_line(j, uint8_t(250 - 20 * j));
    return in;
}

TEST(FieldAdaptive, StaticPictureNeverMoves) {
    InputFrame in = combed(8, 8);
    const std::vector<uint8_t> same = luma_of(in);
    // Mode 0: frame interpolation on every inner row.
    Outcome r = run(MethodTable, kAdapt, in, same, {0, 1, kDisplayHide});
    for (int32_t y = 1; y < 7; ++y) {
        const int32_t k = y >> 1, s = (y & 1) ? 1 : -1;
        EXPECT_EQ(r.out.u(y, 1), (7 * in.u(k, 1) + in.u(k + s, 1)) >> 3) << "row " << y;
    }
    // Mode 2: nothing marked, field interpolation (method 6's rows) on the inner rows.
    r = run(MethodTable, kAdapt, in, same, {0, 1, kDisplayFrameDiff});
    const OutputFrame six = run_kernel(ReferenceMethodTable, 6, in);
    for (int32_t y = 1; y < 7; ++y)
        EXPECT_EQ(0, std::memcmp(r.out.row(y), six.row(y), 16)) << "row " << y;
}

TEST(FieldAdaptive, ZeroThresholdsDetectEverything) {
    std::mt19937 rng(3);
    InputFrame in(10, 12);
    in.fill_random(rng);
    const std::vector<uint8_t> prev = luma_of(in);
    // Mode 0 interpolates every inner pair within the field: method 6's rows.
    Outcome r = run(MethodTable, kAdapt, in, prev, {0, 0, kDisplayHide});
    const OutputFrame six = run_kernel(ReferenceMethodTable, 6, in);
    for (int32_t y = 1; y < 11; ++y) EXPECT_EQ(0, std::memcmp(r.out.row(y), six.row(y), 20));
    // Mode 1 marks every inner pair; both methods mark alike.
    for (int method : {kAdapt, kAdaptAlt}) {
        r = run(MethodTable, method, in, prev, {0, 0, kDisplayBoth});
        for (int32_t y = 1; y < 11; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                EXPECT_EQ(r.out.y0(y, x), 255 - in.y(y, 2 * x));
                EXPECT_EQ(r.out.u(y, x), 127);
                EXPECT_EQ(r.out.y1(y, x), 255 - in.y(y, 2 * x + 1));
                EXPECT_EQ(r.out.v(y, x), 127);
            }
    }
}

TEST(FieldAdaptive, EdgeRowsCarryTheirLinesInEveryMode) {
    std::mt19937 rng(5);
    InputFrame in(6, 8);
    in.fill_random(rng);
    for (int method : {kAdapt, kAdaptAlt})
        for (int32_t mode = 0; mode < 4; ++mode) {
            const Outcome r =
                run(MethodTable, method, in, std::vector<uint8_t>(48, 0), {0, 0, mode});
            for (int32_t x = 0; x < 3; ++x) {
                EXPECT_EQ(r.out.u(0, x), in.u(0, x));
                EXPECT_EQ(r.out.v(0, x), in.v(0, x));
                EXPECT_EQ(r.out.y0(0, x), in.y(0, 2 * x));
                EXPECT_EQ(r.out.u(7, x), in.u(3, x));
                EXPECT_EQ(r.out.v(7, x), in.v(3, x));
                EXPECT_EQ(r.out.y1(7, x), in.y(7, 2 * x + 1));
            }
        }
}

TEST(FieldAdaptive, HeightTwoCopiesLineZeroAndUpdatesTheHistory) {
    InputFrame in(4, 2);
    in.y(0, 0) = 9, in.y(1, 3) = 200;
    in.set_u_line(0, 33), in.set_v_line(0, 66);
    for (int method : {kAdapt, kAdaptAlt}) {
        const Outcome r = run(MethodTable, method, in, std::vector<uint8_t>(8, 77), {0, 0, 1});
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x) {
                EXPECT_EQ(r.out.u(y, x), 33);
                EXPECT_EQ(r.out.v(y, x), 66);
            }
        EXPECT_EQ(0, std::memcmp(r.history.data(), in.luma(), 8));
    }
}

// Marks show which pairs detect motion (mode 2 marks exactly the pairs with
// motion near); a single changed luma sample shows which pairs it reaches.
std::vector<std::pair<int32_t, int32_t>> marked(const Outcome& r, int32_t height, int32_t cw) {
    std::vector<std::pair<int32_t, int32_t>> m;
    for (int32_t y = 1; y < height - 1; ++y)
        for (int32_t x = 0; x < cw; ++x)
            if (r.out.u(y, x) == 127 && r.out.v(y, x) == 127) m.push_back({y, x});
    return m;
}

TEST(FieldAdaptive, MotionReachesOnlyItsPairAndTheRowsAroundIt) {
    struct Case {
        const char* what;
        int32_t row, column;
        int32_t delta, frame_threshold;
        std::vector<std::pair<int32_t, int32_t>> expected;
    };
    const Case cases[] = {
        {"even column: its pair, rows above and below", 4, 6, 30, 30, {{3, 3}, {4, 3}, {5, 3}}},
        {"odd column: its pair and the next",
         4,
         5,
         30,
         30,
         {{3, 2}, {3, 3}, {4, 2}, {4, 3}, {5, 2}, {5, 3}}},
        {"difference equal to the threshold counts", 2, 2, 17, 17, {{1, 1}, {2, 1}, {3, 1}}},
        {"one below the threshold does not", 2, 2, 16, 17, {}},
        {"column 0 counts twice for pair 0", 6, 0, 10, 20, {{5, 0}, {6, 0}, {7, 0}}},
        {"column 0 twice is still below 21", 6, 0, 10, 21, {}},
        {"edge row 0 reaches row 1 only", 0, 4, 50, 40, {{1, 2}}},
    };
    for (const Case& c : cases) {
        InputFrame in(12, 10);
        for (int32_t r = 0; r < 10; ++r) in.set_luma_row(r, 100);
        for (int32_t j = 0; j < 5; ++j) in.set_u_line(j, 60), in.set_v_line(j, 180);
        const std::vector<uint8_t> prev = luma_of(in);
        in.y(c.row, c.column) = uint8_t(100 + c.delta);
        for (int method : {kAdapt, kAdaptAlt}) {
            const Outcome r =
                run(MethodTable, method, in, prev, {255, c.frame_threshold, kDisplayFrameDiff});
            EXPECT_EQ(marked(r, 10, 6), c.expected) << c.what << ", method " << method;
        }
    }
}

TEST(FieldAdaptive, BlackPairIsMarkedWhite) {
    InputFrame in(4, 6);
    for (int32_t j = 0; j < 3; ++j) in.set_u_line(j, 90), in.set_v_line(j, 90);
    const Outcome r =
        run(MethodTable, kAdapt, in, std::vector<uint8_t>(24, 0), {0, 0, kDisplayFieldDiff});
    const uint8_t expected[] = {255, 127, 255, 127, 255, 127, 255, 127};
    EXPECT_EQ(0, std::memcmp(r.out.row(2), expected, 8));
}

}  // namespace
}  // namespace quarv::test
