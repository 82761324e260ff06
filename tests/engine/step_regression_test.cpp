// Frames the fuzzers found faults with, kept as ordinary cases.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine.h"

namespace quarv::test {
namespace {

// A frame 0 pixels wide has no input or output bytes at all, so the caller
// may hand over null buffers of size 0 (as a sample of length 0 does). The
// field-adaptive kernels then copied 0 bytes of luma from a null pointer
// into the history area, which is undefined behaviour whatever the length.
// The step must accept these frames, write nothing but KernelParams, and
// report the full data length.
struct EmptyFrame {
    int32_t in_width, out_width, height;
};

class EmptyFrames : public ::testing::TestWithParam<EmptyFrame> {};

TEST_P(EmptyFrames, ConvertWithNullBuffersInEveryMethod) {
    const EmptyFrame& e = GetParam();
    const FrameGeometry g{e.height, e.height, e.in_width, e.in_width, e.in_width, e.out_width};
    ASSERT_EQ(required_input_bytes(g), 0u);
    ASSERT_EQ(required_output_bytes(g), 0u);
    for (uint32_t method = 0; method < uint32_t(kMethodCount); ++method) {
        SCOPED_TRACE(kMethodDescriptions[method].name);
        std::vector<uint8_t> history(std::size_t(required_history_bytes(g)), 0x11);
        const FrameBuffers b{nullptr, 0, nullptr, 0, history.data(), history.size()};
        uint64_t length = 1;
        ASSERT_EQ(run_conversion_step(b, g, method, {7, 8, kDisplayBoth}, &length), StepResult::ok);
        EXPECT_EQ(length, 0u);
        KernelParams stored;
        std::memcpy(&stored, history.data(), sizeof stored);
        EXPECT_EQ(stored.field_threshold, 7);
        EXPECT_EQ(stored.frame_threshold, 8);
        EXPECT_EQ(stored.display_mode, kDisplayBoth);
    }
}

INSTANTIATE_TEST_SUITE_P(Step, EmptyFrames,
                         ::testing::Values(EmptyFrame{0, 0, 0}, EmptyFrame{0, 0, 1},
                                           EmptyFrame{0, 0, 2}, EmptyFrame{0, 0, 5},
                                           EmptyFrame{0, 0, 6}, EmptyFrame{5, 4, 0}));

}  // namespace
}  // namespace quarv::test
