// The conversion step with any geometry, any buffer sizes, any method index
// and any KernelParams. Each buffer is a heap block of exactly its size, so
// a kernel that reads or writes one byte outside its frame is caught. The
// step must either refuse, touching no byte of any buffer, or convert
// writing only what the frame contract lets a kernel write; and the kernel
// of every instruction-set level's table must give the same bytes as the
// reference kernel of its method.
//
// Input layout:
//   1 byte   flags: bit 0 sizes as raw 32-bit values (else small ones: widths
//            -4..299, heights -4..63); bit 1 no HistoryBuffer; bit 2 an out_height of its own;
//            bit 3 a raw 32-bit method index; bit 4 null for empty buffers
//   geometry in_width, in_height, out_width delta, out_height delta
//            (small: 2 bytes, 2 bytes, 1 byte, 1 byte; raw: 4 bytes each)
//   method (1 byte, or 4 raw), field and frame thresholds, display mode
//   3 bytes  size deltas of the output, input and history buffers
//   the rest: input frame bytes, then history area bytes (cycled)
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/conversion_step.h"
#include "engine/fast/fast.h"
#include "engine/method_table.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"

using namespace quarv;
using quarv::fuzz::Block;
using quarv::fuzz::Input;

namespace {

// Buffers are capped so that a huge geometry gets refused rather than
// making the fuzzer allocate gigabytes.
constexpr uint64_t kMaxBufferBytes = uint64_t(1) << 18;
// A frame 0 or 1 pixel wide needs no buffer, whatever its height, but the
// kernels still visit every row: such heights are only checked, not run
// (the step would be right to accept them, and a fuzzer would stall there).
constexpr int32_t kMaxEmptyRows = 1 << 16;

size_t sized(uint64_t required, uint8_t delta_byte) {
    const int64_t delta = int8_t(delta_byte) >> 4;  // -8..7, most often 0 nearby
    const int64_t n = int64_t(std::min(required, kMaxBufferBytes)) + delta;
    return size_t(std::clamp<int64_t>(n, 0, int64_t(kMaxBufferBytes)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t flags = in.byte();
    const bool raw = flags & 1, no_history = flags & 2, own_height = flags & 4,
               raw_method = flags & 8, null_when_empty = flags & 16;

    FrameGeometry g;
    if (raw) {
        g.in_width = in.i32();
        g.in_height = in.i32();
        g.out_width = in.i32();
        g.out_height = own_height ? in.i32() : g.in_height;
    } else {
        g.in_width = int32_t(in.u16() % 304) - 4;
        g.in_height = int32_t(in.u16() % 68) - 4;  // rows matter near the edges only
        g.out_width = g.in_width + int8_t(in.byte()) / 8;
        g.out_height = g.in_height + (own_height ? int8_t(in.byte()) / 32 : 0);
    }
    g.in_effective_width = g.out_effective_width = g.in_width;
    const uint32_t method = raw_method ? in.u32() : uint32_t(in.byte() % kMethodCount);
    KernelParams params;
    params.field_threshold = in.byte();
    params.frame_threshold = in.byte();
    params.display_mode = in.byte() % 4;

    const uint8_t d_dst = in.byte(), d_src = in.byte(), d_history = in.byte();
    Block dst(sized(required_output_bytes(g), d_dst), null_when_empty);
    Block src(sized(required_input_bytes(g), d_src), null_when_empty);
    Block history(sized(required_history_bytes(g), d_history), false);
    in.fill(src.bytes.get(), src.size);
    in.fill(history.bytes.get(), history.size);
    std::memset(dst.bytes.get(), 0xA5, dst.size);
    const std::vector<uint8_t> dst0 = dst.copy(), src0 = src.copy(), history0 = history.copy();

    const FrameBuffers buffers{
        dst.data, dst.size, src.data, src.size, no_history ? nullptr : history.data, history.size};
    if (g.in_height > kMaxEmptyRows && (g.in_width >> 1) == 0) {
        if (!no_history && method < uint32_t(kMethodCount)) check_frame(buffers, g);
        return 0;
    }
    uint64_t length = 0;
    const StepResult result = run_conversion_step(buffers, g, method, params, &length);

    FUZZ_CHECK(src.equals(src0));
    if (no_history)
        FUZZ_CHECK(result == StepResult::no_history);
    else if (method >= uint32_t(kMethodCount))
        FUZZ_CHECK(result == StepResult::bad_method);
    else
        FUZZ_CHECK(result == check_frame(buffers, g));
    if (result != StepResult::ok) {
        FUZZ_CHECK(dst.equals(dst0));
        FUZZ_CHECK(history.equals(history0));
        return 0;
    }

    // What the step let through fits every buffer.
    FUZZ_CHECK(g.in_width >= 0 && g.in_height >= 0 && g.out_height == g.in_height);
    const uint64_t row = 2 * uint64_t(g.out_width);
    const uint64_t written = 4 * uint64_t(g.in_width >> 1);
    const uint64_t luma = uint64_t(g.in_width) * uint64_t(g.in_height);
    FUZZ_CHECK(written <= row && row * uint64_t(g.in_height) <= dst.size);
    FUZZ_CHECK(required_input_bytes(g) <= src.size && luma + kHistoryTailBytes <= history.size);
    FUZZ_CHECK(length == row * uint64_t(g.out_height));

    // Only bytes 0 .. 4 * cw - 1 of rows 0 .. in_height - 1 may change.
    for (uint64_t y = 0; y < uint64_t(g.in_height); ++y)
        for (uint64_t x = written; x < row; ++x) FUZZ_CHECK(dst.bytes[y * row + x] == 0xA5);
    for (uint64_t i = row * uint64_t(g.in_height); i < dst.size; ++i)
        FUZZ_CHECK(dst.bytes[i] == 0xA5);
    // KernelParams hold this frame's values; the rest of the tail and, but
    // for the field-adaptive methods, the history area are untouched.
    KernelParams stored;
    std::memcpy(&stored, history.bytes.get() + luma, sizeof stored);
    FUZZ_CHECK(stored.field_threshold == params.field_threshold &&
               stored.frame_threshold == params.frame_threshold &&
               stored.display_mode == params.display_mode);
    for (uint64_t i = luma + sizeof stored; i < history.size; ++i)
        FUZZ_CHECK(history.bytes[i] == history0[i]);
    if (!keeps_history(method)) {
        FUZZ_CHECK(std::memcmp(history.bytes.get(), history0.data(), size_t(luma)) == 0);
        // Luma passes through (rows are in_width apart when the width is even).
        if (g.in_width % 2 == 0)
            for (uint64_t y = 0; y < uint64_t(g.in_height); ++y)
                for (uint64_t x = 0; x < uint64_t(g.in_width); ++x)
                    FUZZ_CHECK(dst.bytes[y * row + 2 * x] == src0[y * g.in_width + x]);
    }

    // Every level's kernel against the reference kernel, from the same state:
    // the step's output (the best level's) and each level's on copies. A
    // frame without a pixel pair runs no kernel in the step, so there is
    // nothing to compare.
    if ((g.in_width >> 1) == 0 || g.in_height == 0) return 0;
    Block ref_dst(dst.size, false), ref_history(history.size, false);
    auto start = [&](Block& out, Block& hist) {
        if (out.size) std::memcpy(out.bytes.get(), dst0.data(), out.size);
        std::memcpy(hist.bytes.get(), history0.data(), hist.size);
        std::memcpy(hist.bytes.get() + luma, &params, sizeof params);
    };
    auto differs = [&](const Block& out, const Block& hist) {
        return !ref_dst.equals(out.copy()) || !ref_history.equals(hist.copy());
    };
    auto report = [&](const char* level) {
        std::fprintf(stderr, "method %u at %s differs from its reference: %dx%d out_width %d\n",
                     method, level, g.in_width, g.in_height, g.out_width);
        std::abort();
    };
    start(ref_dst, ref_history);
    ReferenceMethodTable[method](ref_dst.bytes.get(), src.bytes.get(), ref_history.bytes.get(),
                                 g.in_width, g.out_width, g.in_height);
    if (MethodTable[method] != ReferenceMethodTable[method] && differs(dst, history))
        report("the conversion step");
    for (int l = 0; l <= int(fast::best_simd_level()); ++l) {
        const ConversionMethod kernel = fast::kernel_table(fast::SimdLevel(l))[method];
        if (kernel == ReferenceMethodTable[method]) continue;
        Block out(dst.size, false), hist(history.size, false);
        start(out, hist);
        kernel(out.bytes.get(), src.bytes.get(), hist.bytes.get(), g.in_width, g.out_width,
               g.in_height);
        if (differs(out, hist)) report(fast::simd_level_name(fast::SimdLevel(l)));
    }
    return 0;
}
