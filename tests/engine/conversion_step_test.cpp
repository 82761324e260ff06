// The conversion step refuses, converting nothing, every frame that would
// make a kernel read or write outside one of its buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "frame_fixture.h"

namespace quarv::test {
namespace {

struct Refusal {
    const char* what;
    FrameGeometry geometry;  // in_height, out_height, in_eff, out_eff, in_width, out_width
    std::size_t dst_size, src_size, history_size;
    uint32_t method;
    bool history;
    StepResult expected;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.what;
}

// A method that keeps history, so that the history's checks run too.
const uint32_t kHistoryMethod = history_methods()[0];
constexpr uint32_t kNotAMethod = uint32_t(kMethodCount);

// A 16x8 frame: input 16*8 + 2*32 = 192 bytes, output 2*16*8 = 256, history 128 + 16.
constexpr FrameGeometry k16x8{8, 8, 16, 16, 16, 16};
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, ConvertNothing) {
    const Refusal& r = GetParam();
    std::vector<uint8_t> dst(std::max<std::size_t>(r.dst_size, 1), kMarker);
    std::vector<uint8_t> src(std::max<std::size_t>(r.src_size, 1), 7);
    std::vector<uint8_t> history(std::max<std::size_t>(r.history_size, 1), 0x11);
    const FrameBuffers b{
        dst.data(),    r.dst_size, src.data(), r.src_size, r.history ? history.data() : nullptr,
        r.history_size};
    uint64_t length = 12345;
    for (uint32_t method : {r.method, kHistoryMethod}) {
        if (r.expected == StepResult::bad_method && method == kHistoryMethod) continue;
        EXPECT_EQ(run_conversion_step(b, r.geometry, method, {1, 2, 3}, &length), r.expected);
        EXPECT_EQ(length, 12345u) << "no data length for a refused frame";
        for (uint8_t v : dst) ASSERT_EQ(v, kMarker) << "output written";
        for (uint8_t v : history) ASSERT_EQ(v, 0x11) << "history written";
    }
    EXPECT_EQ(check_frame(b, r.geometry),
              r.expected == StepResult::bad_method ? StepResult::ok : r.expected);
}

FrameGeometry with(FrameGeometry g, int32_t in_width, int32_t out_width, int32_t height) {
    g.in_width = g.in_effective_width = in_width;
    g.out_width = g.out_effective_width = out_width;
    g.in_height = g.out_height = height;
    return g;
}

INSTANTIATE_TEST_SUITE_P(
    Step, Refusals,
    ::testing::Values(
        Refusal{"no history buffer", k16x8, 256, 192, 144, 0, false, StepResult::no_history},
        Refusal{"the index past the method list", k16x8, 256, 192, 144, kNotAMethod, true,
                StepResult::bad_method},
        Refusal{"output row narrower than the converted width", with(k16x8, 16, 15, 8), 240, 192,
                144, 0, true, StepResult::output_row_too_narrow},
        Refusal{"output buffer one byte short", k16x8, 255, 192, 144, 0, true,
                StepResult::output_too_small},
        Refusal{"input one byte short", k16x8, 256, 191, 144, 0, true, StepResult::input_too_short},
        Refusal{"history one byte short", k16x8, 256, 192, 143, 0, true,
                StepResult::history_too_small},
        Refusal{"output height differs", FrameGeometry{8, 6, 16, 16, 16, 16}, 256, 192, 144, 0,
                true, StepResult::heights_differ},
        Refusal{"negative width", with(k16x8, -16, 16, 8), 256, 192, 144, 0, true,
                StepResult::bad_geometry},
        Refusal{"negative out_width", with(k16x8, 16, -16, 8), 256, 192, 144, 0, true,
                StepResult::bad_geometry},
        Refusal{"luma plane beyond 32-bit offsets", with(k16x8, kMax, kMax, 2), 256, 192, 144, 0,
                true, StepResult::bad_geometry},
        Refusal{"output beyond 32-bit offsets", with(k16x8, 2, 1 << 30, 2), 256, 192, 144, 0, true,
                StepResult::bad_geometry}));

TEST(Step, ConvertsAFrameThatFitsExactly) {
    InputFrame in(16, 8);
    OutputFrame out(18, 8);
    History history(16, 8);
    const FrameBuffers b{out.bytes.data(), out.bytes.size(), in.bytes.data(),
                         in.bytes.size(),  history.data(),   history.bytes.size()};
    const FrameGeometry g = with(k16x8, 16, 18, 8);
    uint64_t length = 0;
    EXPECT_EQ(run_conversion_step(b, g, 0, {1, 2, 3}, &length), StepResult::ok);
    EXPECT_EQ(length, 2u * 18u * 8u);
    // An odd in_width needs only 2 * (in_width >> 1) output pixels per row.
    InputFrame odd(17, 8);
    OutputFrame narrow(16, 8);
    History h17(17, 8);
    const FrameBuffers b17{narrow.bytes.data(), narrow.bytes.size(), odd.bytes.data(),
                           odd.bytes.size(),    h17.data(),          h17.bytes.size()};
    EXPECT_EQ(run_conversion_step(b17, with(k16x8, 17, 16, 8), 3, {1, 2, 3}), StepResult::ok);
}

// A media type may claim a frame of no width and any height: nothing to
// convert, and nothing that takes time.
TEST(Step, AFrameWithoutPixelPairsWritesOnlyKernelParams) {
    for (int32_t width : {0, 1}) {
        const int32_t height = width == 0 ? kMax : 1 << 20;
        std::vector<uint8_t> src(input_frame_bytes(width, height), 9);
        std::vector<uint8_t> dst(output_frame_bytes(width, height) + 1, kMarker);
        std::vector<uint8_t> history(history_buffer_bytes(width, height), 0x11);
        const FrameBuffers b{dst.data(), dst.size(),     src.data(),
                             src.size(), history.data(), history.size()};
        for (uint32_t method = 0; method < uint32_t(kMethodCount); ++method) {
            uint64_t length = 0;
            ASSERT_EQ(run_conversion_step(b, with(k16x8, width, width, height), method, {4, 5, 1},
                                          &length),
                      StepResult::ok);
            EXPECT_EQ(length, output_frame_bytes(width, height));
            for (uint8_t v : dst) ASSERT_EQ(v, kMarker);
            const std::size_t area = luma_plane_bytes(width, height);
            for (std::size_t i = 0; i < area; ++i) ASSERT_EQ(history[i], 0x11);
            KernelParams written;
            std::memcpy(&written, history.data() + area, sizeof written);
            EXPECT_EQ(written.field_threshold, 4);
            EXPECT_EQ(written.display_mode, 1);
        }
    }
}

TEST(Step, ResultsDescribeThemselves) {
    for (StepResult r :
         {StepResult::ok, StepResult::no_history, StepResult::bad_method, StepResult::bad_geometry,
          StepResult::heights_differ, StepResult::output_row_too_narrow,
          StepResult::output_too_small, StepResult::input_too_short, StepResult::history_too_small})
        EXPECT_GT(std::strlen(describe(r)), 5u);
}

TEST(MethodNames, FindByNameWithOrWithoutPrefix) {
    EXPECT_EQ(find_method("p_4samples"), 2);
    EXPECT_EQ(find_method("convert_i_2s_f_adapt_alt"), 15);
    EXPECT_EQ(find_method("i_2s_luma_alt"), 13);
    EXPECT_EQ(find_method("p_3samples"), -1);
    EXPECT_EQ(find_method(""), -1);
    EXPECT_EQ(find_method("convert_"), -1);
    for (int i = 0; i < kMethodCount; ++i) EXPECT_EQ(find_method(kMethodDescriptions[i].name), i);
}

}  // namespace
}  // namespace quarv::test
