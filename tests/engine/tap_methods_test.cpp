// The progressive (0-3) and interlaced (5-11) tap-table methods against the
// per-row formulas worked out by hand: which chroma lines feed a row, with
// which weights after clamping, and how the sum becomes a byte.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frame_fixture.h"

namespace quarv::test {
namespace {

enum class Finish { copy, round15, q15, shift3, shift2 };

struct Term {
    int32_t line;
    int32_t weight;
};

struct RowFormula {
    int method;
    int32_t height;
    int32_t row;
    Finish finish;
    std::vector<Term> terms;
};

int32_t finish(Finish f, int32_t s) {
    switch (f) {
        case Finish::copy:
            return s;
        case Finish::round15:
            return (s + 16383) >> 15;
        case Finish::q15:
            return s <= 0 ? 0 : std::min((s + 16383) >> 15, 255);
        case Finish::shift3:
            return s >> 3;
        case Finish::shift2:
            return s >> 2;
    }
    return -1;
}

void PrintTo(const RowFormula& f, std::ostream* os) {
    *os << "method " << f.method << " height " << f.height << " row " << f.row;
}

class RowFormulas : public ::testing::TestWithParam<RowFormula> {};

TEST_P(RowFormulas, RowChromaIsTheWeightedSumOfItsLines) {
    const RowFormula& f = GetParam();
    std::mt19937 rng(f.method * 1000 + f.height * 10 + f.row);
    InputFrame in(8, f.height);  // four columns, each its own line values
    in.fill_random(rng);
    // Column 3 pushes sums to their limits: lines alternately 0 and 255.
    for (int32_t j = 0; j < in.ch(); ++j) {
        in.u(j, 3) = (j & 1) ? 255 : 0;
        in.v(j, 3) = (j & 1) ? 0 : 255;
    }
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(kTableNames[t]);
        const OutputFrame out = run_kernel(kTables[t], f.method, in);
        for (int32_t x = 0; x < in.cw(); ++x) {
            int32_t su = 0, sv = 0;
            for (const Term& term : f.terms) {
                su += term.weight * in.u(term.line, x);
                sv += term.weight * in.v(term.line, x);
            }
            EXPECT_EQ(out.u(f.row, x), finish(f.finish, su)) << "column " << x;
            EXPECT_EQ(out.v(f.row, x), finish(f.finish, sv)) << "column " << x;
        }
    }
}

// Copies: row -> line, for method 0 (progressive) and 5 (interlaced).
std::vector<RowFormula> copies(int method, int32_t height, std::vector<int32_t> lines) {
    std::vector<RowFormula> v;
    for (int32_t row = 0; row < int32_t(lines.size()); ++row)
        v.push_back({method, height, row, Finish::copy, {{lines[row], 1}}});
    return v;
}

std::vector<RowFormula> all_formulas() {
    std::vector<RowFormula> v = {
        // Method 2 on a two-line plane: taps 0 and -1 read line 0, +1 and +2 line 1.
        {2, 4, 1, Finish::q15, {{0, 25714}, {1, 7054}}},
        // Method 3, ch = 4: the top and bottom rows clamp to the plane's edges.
        {3, 8, 0, Finish::q15, {{0, 36148}, {1, -4367}, {2, 987}}},
        {3, 8, 7, Finish::q15, {{3, 36148}, {2, -4367}, {1, 987}}},
        // Method 3, ch = 8: an even row near the top, and the bottom rows,
        // which clamp to the last line (7), never to line 0.
        {3, 16, 4, Finish::q15, {{2, 29254}, {1, 8880}, {3, -4367}, {0, -1986}, {4, 987}}},
        {3, 16, 14, Finish::q15, {{7, 25874}, {6, 8880}, {5, -2228}, {4, 242}}},
        {3, 16, 15, Finish::q15, {{7, 36148}, {6, -4367}, {5, 987}}},
        // Method 1: 0.9 of the own line, 0.1 of the neighbour; edge rows reproduce their line.
        {1, 8, 0, Finish::round15, {{0, 32768}}},
        {1, 8, 3, Finish::round15, {{1, 29491}, {2, 3277}}},
        {1, 8, 4, Finish::round15, {{2, 29491}, {1, 3277}}},
        {1, 8, 7, Finish::round15, {{3, 32768}}},
        // Method 6, ch = 4: each field's first and last row reproduce their line.
        {6, 8, 0, Finish::shift3, {{0, 8}}},
        {6, 8, 1, Finish::shift3, {{1, 8}}},
        {6, 8, 2, Finish::shift3, {{0, 5}, {2, 3}}},
        {6, 8, 3, Finish::shift3, {{1, 7}, {3, 1}}},
        {6, 8, 4, Finish::shift3, {{2, 7}, {0, 1}}},
        {6, 8, 5, Finish::shift3, {{3, 5}, {1, 3}}},
        {6, 8, 6, Finish::shift3, {{2, 8}}},
        {6, 8, 7, Finish::shift3, {{3, 8}}},
        // Method 7: 3/4 and 1/4 at the midway siting.
        {7, 8, 2, Finish::shift2, {{0, 3}, {2, 1}}},
        {7, 8, 5, Finish::shift2, {{3, 3}, {1, 1}}},
        // Method 8, ch = 8: near and far rows, each field clamped to its own lines.
        {8, 16, 8, Finish::q15, {{4, 31626}, {2, 3245}, {0, -140}, {6, -1963}}},
        {8, 16, 9, Finish::q15, {{5, 23845}, {3, 12847}, {1, -1270}, {7, -2654}}},
        {8, 16, 10, Finish::q15, {{4, 23845}, {6, 11577}, {2, -2654}}},
        {8, 16, 11, Finish::q15, {{5, 31626}, {7, 3105}, {3, -1963}}},
        {8, 16, 0, Finish::q15, {{0, 34731}, {2, -1963}}},
        // Methods 10 and 11, whose outer taps clamp at both ends of a field.
        {10, 16, 9, Finish::q15, {{5, 25166}, {3, 14412}, {1, -2958}, {7, -3852}}},
        {11, 16, 6, Finish::q15, {{2, 29254}, {4, 8880}, {6, -1986}, {0, -3380}}},
    };
    // in_height = 6 (ch = 3): row 5 has no own line; every method takes line 1.
    for (int m = 5; m <= 11; ++m) {
        const Finish fin = m == 5   ? Finish::copy
                           : m == 6 ? Finish::shift3
                           : m == 7 ? Finish::shift2
                                    : Finish::q15;
        const int32_t unity = m == 5 ? 1 : m == 6 ? 8 : m == 7 ? 4 : 32768;
        v.push_back({m, 6, 5, fin, {{1, unity}}});
    }
    for (auto& f : copies(0, 6, {0, 0, 1, 1, 2, 2})) v.push_back(f);
    for (auto& f : copies(5, 8, {0, 1, 0, 1, 2, 3, 2, 3})) v.push_back(f);
    for (auto& f : copies(5, 6, {0, 1, 0, 1, 2, 1})) v.push_back(f);
    // in_height = 2: every tap of every progressive method reads line 0.
    for (int m = 0; m <= 3; ++m)
        for (int32_t row = 0; row < 2; ++row) v.push_back({m, 2, row, Finish::copy, {{0, 1}}});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Methods, RowFormulas, ::testing::ValuesIn(all_formulas()));

// Single chroma columns whose values probe the rounding of each method.
struct RoundingCase {
    const char* what;
    int method;
    int32_t height, row;
    std::vector<uint8_t> lines;  // chroma line values, top to bottom
    uint8_t expected;
};

class Rounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(Rounding, ByteIsAsWorkedOut) {
    const RoundingCase& c = GetParam();
    InputFrame in(2, c.height);
    for (int32_t j = 0; j < in.ch(); ++j) {
        in.set_u_line(j, c.lines[j]);
        in.set_v_line(j, c.lines[j]);
    }
    for (int t = 0; t < 2; ++t) {
        const OutputFrame out = run_kernel(kTables[t], c.method, in);
        EXPECT_EQ(out.u(c.row, 0), c.expected) << c.what << " " << kTableNames[t];
        EXPECT_EQ(out.v(c.row, 0), c.expected) << c.what << " " << kTableNames[t];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, Rounding,
    ::testing::Values(
        // Method 1, row 1 (k = 0, s = +1): S = 3277 * 5 = 16385 -> 1; 3277 * 4 -> 0.
        RoundingCase{"method 1 rounds 16385 up", 1, 4, 1, {0, 5}, 1},
        RoundingCase{"method 1 rounds 13108 down", 1, 4, 1, {0, 4}, 0},
        // Method 2, row 3 (k = 1, s = +1): overshoot saturates, undershoot clamps.
        RoundingCase{"method 2 saturates at 255", 2, 8, 3, {0, 255, 255, 0}, 255},
        RoundingCase{"method 2 clamps a negative sum", 2, 8, 3, {255, 0, 0, 255}, 0},
        // Method 6 far row (row 2: own line 0, neighbour line 2) truncates.
        RoundingCase{"method 6 truncates (5 + 6) >> 3", 6, 8, 2, {1, 0, 2, 0}, 1},
        // Method 7 row 2: (3 * 0 + 3) >> 2 = 0.
        RoundingCase{"method 7 truncates 3 >> 2", 7, 8, 2, {0, 0, 3, 0}, 0}));

// Methods 9 and 11 within a field are methods 2 and 3 on the field alone.
TEST(InterlacedAltMethods, EqualTheProgressiveMethodsOnEachField) {
    std::mt19937 rng(7);
    for (int32_t height : {4, 8, 12, 16, 24}) {
        InputFrame in(10, height);
        in.fill_random(rng);
        for (auto [alt, progressive] : {std::pair{9, 2}, std::pair{11, 3}}) {
            const OutputFrame out = run_kernel(MethodTable, alt, in);
            for (int32_t p = 0; p < 2; ++p) {
                // The field's rows and its own chroma lines as a picture of their own.
                InputFrame field(10, height / 2);
                for (int32_t r = 0; r < height / 2; ++r)
                    for (int32_t c = 0; c < 10; ++c) field.y(r, c) = in.y(2 * r + p, c);
                for (int32_t m = 0; m < field.ch(); ++m)
                    for (int32_t x = 0; x < field.cw(); ++x) {
                        field.u(m, x) = in.u(p + 2 * m, x);
                        field.v(m, x) = in.v(p + 2 * m, x);
                    }
                const OutputFrame expected = run_kernel(ReferenceMethodTable, progressive, field);
                for (int32_t r = 0; r < height / 2; ++r)
                    for (int32_t x = 0; x < in.cw(); ++x) {
                        ASSERT_EQ(out.u(2 * r + p, x), expected.u(r, x))
                            << "method " << alt << " height " << height << " field " << p;
                        ASSERT_EQ(out.v(2 * r + p, x), expected.v(r, x));
                    }
            }
        }
    }
}

}  // namespace
}  // namespace quarv::test
