// What every method shares: where luma and the two chroma planes go in the
// output, which bytes are written, what the HistoryBuffer holds afterwards,
// and that no size reads or writes outside the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "frame_fixture.h"

namespace quarv::test {
namespace {

class EveryMethod : public ::testing::TestWithParam<int> {};

// Through the conversion step, as the filter and the converter call it.
OutputFrame step(int method, InputFrame& in, int32_t out_width, History& history,
                 KernelParams params = {32, 32, 0}) {
    OutputFrame out(out_width, in.height);
    FrameBuffers b{out.bytes.data(), out.bytes.size(), in.bytes.data(),
                   in.bytes.size(),  history.data(),   history.bytes.size()};
    FrameGeometry g;
    g.in_width = in.width, g.in_height = g.out_height = in.height, g.out_width = out_width;
    uint64_t length = 0;
    EXPECT_EQ(run_conversion_step(b, g, uint32_t(method), params, &length), StepResult::ok);
    EXPECT_EQ(length, 2u * uint64_t(out_width) * uint64_t(in.height));
    KernelParams written;
    std::memcpy(&written, history.data() + luma_plane_bytes(in.width, in.height), sizeof written);
    EXPECT_EQ(0, std::memcmp(&written, &params, sizeof params)) << "KernelParams";
    return out;
}

TEST_P(EveryMethod, LumaPassesAndChromaComesFromTheRightPlanes) {
    const int method = GetParam();
    std::mt19937 rng(method);
    InputFrame in(12, 10);
    in.fill_random(rng);
    // U plane all 200, V plane all 50: swapped planes would show at once.
    std::memset(in.u_plane(), 200, chroma_plane_bytes(12, 10));
    std::memset(in.v_plane(), 50, chroma_plane_bytes(12, 10));
    History history(12, 10);
    // Display "hide" and thresholds that detect nothing: no marks in 14 and 15.
    const OutputFrame out = step(method, in, 14, history, {255, 255, kDisplayHide});
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            ASSERT_EQ(out.y0(y, x), in.y(y, 2 * x)) << "row " << y << " pair " << x;
            ASSERT_EQ(out.y1(y, x), in.y(y, 2 * x + 1)) << "row " << y << " pair " << x;
            ASSERT_EQ(out.u(y, x), 200) << "uniform U passes unchanged, row " << y;
            ASSERT_EQ(out.v(y, x), 50) << "uniform V passes unchanged, row " << y;
        }
        // out_width = in_width + 2: the last 4 bytes of every row keep the marker.
        for (int32_t b = 24; b < 28; ++b) ASSERT_EQ(out.row(y)[b], kMarker) << "row " << y;
    }
}

TEST_P(EveryMethod, EqualChromaPlanesGiveEqualUAndV) {
    const int method = GetParam();
    std::mt19937 rng(100 + method);
    InputFrame in(10, 12);
    in.fill_random(rng);
    std::memcpy(in.u_plane(), in.v_plane(), chroma_plane_bytes(10, 12));
    History history(10, 12);
    const OutputFrame out = step(method, in, 10, history);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(out.u(y, x), out.v(y, x)) << y << "," << x;
}

TEST_P(EveryMethod, HistoryAreaIsTheInputLumaOrUntouched) {
    const int method = GetParam();
    std::mt19937 rng(200 + method);
    InputFrame in(8, 6);
    in.fill_random(rng);
    History history(8, 6);
    std::memset(history.data(), 0x3C, 48);
    step(method, in, 8, history, {int32_t(rng() % 256), int32_t(rng() % 256), method % 4});
    if (keeps_history(uint32_t(method))) {
        EXPECT_EQ(0, std::memcmp(history.data(), in.luma(), 48));
    } else {
        for (int i = 0; i < 48; ++i) ASSERT_EQ(history.bytes[i], 0x3C) << "byte " << i;
    }
}

TEST_P(EveryMethod, KernelParamsAreRewrittenOnEveryStep) {
    InputFrame in(4, 4);
    History history(4, 4);
    for (int32_t k = 0; k < 3; ++k) step(GetParam(), in, 4, history, {k, 2 * k + 1, k});
}

TEST(InterlacedMethods, NeverMixTheFields) {
    InputFrame in(6, 16);
    for (int32_t j = 0; j < in.ch(); ++j) {
        in.set_u_line(j, (j & 1) ? 0 : 255);
        in.set_v_line(j, (j & 1) ? 0 : 255);
    }
    for (int method = 5; method <= 11; ++method) {
        const OutputFrame out = run_kernel(MethodTable, method, in);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                ASSERT_EQ(out.u(y, x), (y & 1) ? 0 : 255) << "method " << method << " row " << y;
                ASSERT_EQ(out.v(y, x), (y & 1) ? 0 : 255) << "method " << method << " row " << y;
            }
    }
}

// Every method over every size from 0 to 70 in both directions, with output
// rows exactly as wide as needed and wider, in exactly-sized buffers (the
// sanitizer build turns any stray access into a failure). Each output row's
// first 4 * cw bytes are written whatever the buffer held before; the rest
// of the row is never touched; luma always passes.
TEST_P(EveryMethod, AllSizesStayInsideTheFramesAndWriteEveryPair) {
    const int method = GetParam();
    std::mt19937 rng(70);
    for (int32_t h = 0; h <= 70; ++h)
        for (int32_t w = 0; w <= 70; ++w) {
            InputFrame in(w, h);
            in.fill_random(rng);
            const int32_t cw = w >> 1;
            for (int32_t out_width : {2 * cw, w, w + 3}) {
                OutputFrame a(out_width, h), b(out_width, h);
                std::vector<uint8_t> ha(history_buffer_bytes(w, h)), hb(ha.size());
                {
                    const KernelParams params{int32_t(rng() % 64), int32_t(rng() % 64), 0};
                    std::fill(a.bytes.begin(), a.bytes.end(), 0x00);
                    std::fill(b.bytes.begin(), b.bytes.end(), 0xFF);
                    std::fill(ha.begin(), ha.end(), 0);
                    std::memcpy(ha.data() + luma_plane_bytes(w, h), &params, sizeof params);
                    hb = ha;
                    MethodTable[method](a.bytes.data(), in.bytes.data(), ha.data(), w, out_width,
                                        h);
                    MethodTable[method](b.bytes.data(), in.bytes.data(), hb.data(), w, out_width,
                                        h);
                    const char* fault = nullptr;
                    for (int32_t y = 0; y < h && !fault; ++y) {
                        if (cw > 0 && std::memcmp(a.row(y), b.row(y), 4 * cw) != 0)
                            fault = "a byte of a pair was not written";
                        for (int32_t i = 4 * cw; i < 2 * out_width; ++i)
                            if (a.row(y)[i] != 0x00 || b.row(y)[i] != 0xFF)
                                fault = "a byte beyond the converted width was written";
                        for (int32_t x = 0; x < cw; ++x)
                            if (a.y0(y, x) != in.y(y, 2 * x) || a.y1(y, x) != in.y(y, 2 * x + 1))
                                fault = "luma did not pass unchanged";
                    }
                    ASSERT_EQ(fault, nullptr) << fault << ": method " << method << ", " << w << "x"
                                              << h << ", out_width " << out_width;
                    if (h == 1) {
                        for (int32_t x = 0; x < cw; ++x)
                            ASSERT_EQ(a.u(0, x), 128) << "no chroma line";
                    }
                }
            }
        }
}

// Odd heights: the extra bottom row repeats the chroma of the row above it
// in the methods that copy their own line.
TEST(OddSizes, BottomRowOfAnOddHeightRepeatsTheLastLine) {
    std::mt19937 rng(9);
    InputFrame in(7, 9);  // cw 3, ch 4
    in.fill_random(rng);
    for (int method : {0, 5}) {
        const OutputFrame out = run_kernel(MethodTable, method, in);
        for (int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(out.u(8, x), method == 0 ? in.u(3, x) : in.u(2, x)) << method;
            EXPECT_EQ(out.v(8, x), method == 0 ? in.v(3, x) : in.v(2, x)) << method;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, EveryMethod, ::testing::Range(0, kMethodCount),
                         [](const auto& info) {
                             return std::string(kMethodDescriptions[info.param].name);
                         });

// Frames of height 2 and 3 have one chroma line, which field 1 does not own:
// every row, odd rows included, takes line 0 in every method.
TEST(OddSizes, FramesWithOneChromaLineUseItOnEveryRow) {
    std::mt19937 rng(23);
    for (int32_t height : {2, 3}) {
        InputFrame in(6, height);
        in.fill_random(rng);
        for (int method = 0; method < kMethodCount; ++method) {
            OutputFrame out(6, height);
            History history(6, height);
            const KernelParams quiet{255, 255, kDisplayHide};  // no marks in 14 and 15
            std::memcpy(history.data() + luma_plane_bytes(6, height), &quiet, sizeof quiet);
            MethodTable[method](out.bytes.data(), in.bytes.data(), history.data(), 6, 6, height);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < 3; ++x) {
                    ASSERT_EQ(out.u(y, x), in.u(0, x)) << "method " << method << " row " << y;
                    ASSERT_EQ(out.v(y, x), in.v(0, x)) << "method " << method << " row " << y;
                }
        }
    }
}

}  // namespace
}  // namespace quarv::test
