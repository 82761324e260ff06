// The luma-guided methods 4, 12 and 13: the weight tables, the guidance
// index and whole columns worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame_fixture.h"

namespace quarv::test {
namespace {

struct TableUnderTest {
    const char* name;
    const int32_t* table;
    double c;
    int last_full;   // 32768 for i up to this
    int first_zero;  // 0 from this i on
    std::vector<std::pair<int, int32_t>> entries;
};

const TableUnderTest kTablesUnderTest[] = {
    {"luma_weights_3_4",
     luma_weights_3_4,
     0.5,
     57,
     251,
     {{127, 24678},
      {128, 24576},
      {58, 32622},
      {64, 31775},
      {129, 24473},
      {192, 17376},
      {250, 134}}},
    {"luma_weights_5_8",
     luma_weights_5_8,
     0.25,
     34,
     246,
     {{127, 20582},
      {128, 20480},
      {35, 32557},
      {64, 27679},
      {129, 20377},
      {192, 13281},
      {245, 142}}},
    {"luma_weights_7_8",
     luma_weights_7_8,
     0.75,
     89,
     253,
     {{127, 28774}, {128, 28672}, {90, 32683}, {129, 28569}, {192, 21472}, {252, 1520}}},
};

TEST(LumaWeights, EveryEntryFollowsTheRuleAndTheKnownValues) {
    for (const auto& t : kTablesUnderTest) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.table[0], 32768);
        for (int i = 1; i < 256; ++i) {
            const double e = 16384.0 * (t.c + 0.4 * std::log(double(256 - i) / double(i)));
            const int32_t rule = std::clamp<int32_t>(16384 + int32_t(std::trunc(e)), 0, 32768);
            ASSERT_EQ(t.table[i], rule) << "entry " << i;
            const float ef = 16384.0f * (float(t.c) + 0.4f * std::log(float(256 - i) / float(i)));
            EXPECT_EQ(t.table[i], std::clamp<int32_t>(16384 + int32_t(std::trunc(ef)), 0, 32768))
                << "single precision, entry " << i;
        }
        for (auto [i, value] : t.entries) EXPECT_EQ(t.table[i], value) << "entry " << i;
        for (int i = 0; i <= t.last_full; ++i) EXPECT_EQ(t.table[i], 32768) << i;
        EXPECT_LT(t.table[t.last_full + 1], 32768);
        for (int i = t.first_zero; i < 256; ++i) EXPECT_EQ(t.table[i], 0) << i;
        EXPECT_GT(t.table[t.first_zero - 1], 0);
        for (int i = t.last_full + 1; i < t.first_zero; ++i)
            EXPECT_LT(t.table[i], t.table[i - 1]) << "falls strictly at " << i;
    }
}

TEST(LumaGuideIndex, WorkedValues) {
    struct Case {
        int32_t y0, a, b, expected;
    };
    const Case cases[] = {
        {128, 140, 120, 129},
        {120, 140, 120, 137},
        {140, 140, 120, 123},
        {130, 120, 130, 128},
        {100, 100, 50, 127},
        {50, 100, 50, 127},
        {110, 120, 130, 127},
        // Equal guides alone do not pin the index: the fold's bounds are luma
        // values, so a current luma far enough below them is folded back.
        {50, 100, 100, 123},
        {0, 200, 200, 127},
        {250, 20, 20, 127},
    };
    for (const Case& c : cases)
        EXPECT_EQ(luma_guide_index(c.y0, c.a, c.b), c.expected)
            << "(" << c.y0 << ", " << c.a << ", " << c.b << ")";
}

TEST(LumaGuideIndex, StaysInRangeAndIs127WhenTheRowGuidesItself) {
    for (int32_t y0 = 0; y0 < 256; ++y0) {
        ASSERT_EQ(luma_guide_index(y0, y0, y0), 127);
        for (int32_t a = 0; a < 256; ++a) {
            for (int32_t b = 0; b < 256; b += 5) {
                const int32_t g = luma_guide_index(y0, a, b);
                ASSERT_GE(g, 0);
                ASSERT_LE(g, 255);
            }
        }
    }
}

// A two-pixel-wide frame: one luma column, one chroma column.
struct Column {
    int method;
    std::vector<uint8_t> luma, u_lines, v_lines, u_expected, v_expected;
};

void PrintTo(const Column& c, std::ostream* os) {
    *os << "method " << c.method << " height " << c.luma.size();
}

class Columns : public ::testing::TestWithParam<Column> {};

TEST_P(Columns, ChromaIsAsWorkedOut) {
    const Column& c = GetParam();
    InputFrame in(2, int32_t(c.luma.size()));
    for (int32_t r = 0; r < in.height; ++r) in.y(r, 0) = in.y(r, 1) = c.luma[r];
    for (int32_t j = 0; j < in.ch(); ++j) {
        in.u(j, 0) = c.u_lines[j];
        in.v(j, 0) = c.v_lines[j];
    }
    for (int t = 0; t < 2; ++t) {
        const OutputFrame out = run_kernel(kTables[t], c.method, in);
        for (int32_t r = 0; r < in.height; ++r) {
            EXPECT_EQ(out.u(r, 0), c.u_expected[r]) << kTableNames[t] << " row " << r;
            EXPECT_EQ(out.v(r, 0), c.v_expected[r]) << kTableNames[t] << " row " << r;
            EXPECT_EQ(out.y0(r, 0), c.luma[r]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, Columns,
    ::testing::Values(
        Column{
            4, {140, 128, 120, 90}, {200, 100}, {60, 30}, {200, 175, 125, 100}, {60, 52, 37, 30}},
        Column{12,
               {140, 50, 128, 60, 120, 70, 110, 80},
               {200, 150, 100, 50},
               {10, 20, 30, 40},
               {200, 150, 187, 113, 137, 62, 100, 50},
               {10, 20, 13, 27, 22, 38, 30, 40}},
        Column{13,
               {140, 50, 128, 60, 120, 70, 110, 80},
               {200, 150, 100, 50},
               {10, 20, 30, 40},
               {200, 150, 175, 125, 125, 75, 100, 50},
               {10, 20, 15, 25, 25, 35, 30, 40}},
        // Height 6: row 3 has no other line, row 5 no own line.
        Column{12,
               {140, 50, 128, 60, 120, 70},
               {200, 150, 100},
               {10, 20, 30},
               {200, 150, 187, 150, 137, 150},
               {10, 20, 13, 20, 23, 20}},
        Column{13,
               {140, 50, 128, 60, 120, 70},
               {200, 150, 100},
               {10, 20, 30},
               {200, 150, 175, 150, 125, 150},
               {10, 20, 15, 20, 25, 20}},
        // Height 4: every interlaced row is a copy of its own line.
        Column{
            12, {10, 200, 30, 220}, {40, 90}, {140, 190}, {40, 90, 40, 90}, {140, 190, 140, 190}},
        Column{
            13, {10, 200, 30, 220}, {40, 90}, {140, 190}, {40, 90, 40, 90}, {140, 190, 140, 190}},
        // Height 2: both progressive rows copy line 0.
        Column{4, {10, 250}, {77}, {99}, {77, 77}, {99, 99}}));

TEST(LumaGuided, UniformLumaWeighsTheOwnLineWithEntry127) {
    InputFrame in(4, 8);
    for (int32_t r = 0; r < 8; ++r) in.set_luma_row(r, 90);
    const uint8_t lines[] = {0, 255, 0, 255};
    for (int32_t j = 0; j < 4; ++j) {
        in.set_u_line(j, lines[j]);
        in.set_v_line(j, uint8_t(255 - lines[j]));
    }
    const OutputFrame out = run_kernel(MethodTable, 4, in);
    for (int32_t y = 1; y < 7; ++y) {
        const int32_t own = lines[y >> 1];
        const int32_t other = lines[(y >> 1) + ((y & 1) ? 1 : -1)];
        EXPECT_EQ(out.u(y, 0), (24678 * own + 8090 * other + 16383) >> 15) << "row " << y;
    }
}

}  // namespace
}  // namespace quarv::test
