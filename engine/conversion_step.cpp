#include "engine/conversion_step.h"

#include <cstring>
#include <limits>

#include "engine/method_table.h"

namespace quarv {

const char* describe(StepResult result) {
    switch (result) {
        case StepResult::ok:
            return "converted";
        case StepResult::no_history:
            return "no history buffer";
        case StepResult::bad_method:
            return "not an index of the method list";
        case StepResult::bad_geometry:
            return "frame size out of range";
        case StepResult::heights_differ:
            return "output height differs from input height";
        case StepResult::output_row_too_narrow:
            return "output row narrower than the input row";
        case StepResult::output_too_small:
            return "output buffer too small for the frame";
        case StepResult::input_too_short:
            return "input data shorter than the frame";
        case StepResult::history_too_small:
            return "history buffer too small for the frame";
    }
    return "unknown result";
}

uint64_t required_output_bytes(const FrameGeometry& g) {
    return output_frame_bytes(g.out_width, g.in_height);
}
uint64_t required_input_bytes(const FrameGeometry& g) {
    return input_frame_bytes(g.in_width, g.in_height);
}
uint64_t required_history_bytes(const FrameGeometry& g) {
    return history_buffer_bytes(g.in_width, g.in_height);
}

StepResult check_frame(const FrameBuffers& b, const FrameGeometry& g) {
    if (b.history == nullptr) return StepResult::no_history;
    // The kernels compute offsets in int32 products of width and height and
    // in pointer differences; keep every extent addressable by both.
    constexpr uint64_t kMaxExtent = uint64_t(std::numeric_limits<int32_t>::max());
    if (g.in_width < 0 || g.in_height < 0 || g.out_width < 0 || g.out_height < 0 ||
        luma_plane_bytes(g.in_width, g.in_height) > kMaxExtent ||
        required_output_bytes(g) > kMaxExtent ||
        required_output_bytes(g) > uint64_t(std::numeric_limits<std::ptrdiff_t>::max()))
        return StepResult::bad_geometry;
    if (g.out_height != g.in_height) return StepResult::heights_differ;
    if (g.out_width < 2 * (g.in_width >> 1)) return StepResult::output_row_too_narrow;
    if (b.dst_size < required_output_bytes(g) || (b.dst == nullptr && required_output_bytes(g)))
        return StepResult::output_too_small;
    if (b.src_size < required_input_bytes(g) || (b.src == nullptr && required_input_bytes(g)))
        return StepResult::input_too_short;
    if (b.history_size < required_history_bytes(g)) return StepResult::history_too_small;
    return StepResult::ok;
}

StepResult run_conversion_step(const FrameBuffers& b, const FrameGeometry& g, uint32_t method,
                               const KernelParams& params, uint64_t* data_length) {
    if (b.history == nullptr) return StepResult::no_history;
    if (method >= uint32_t(kMethodCount)) return StepResult::bad_method;
    const StepResult fit = check_frame(b, g);
    if (fit != StepResult::ok) return fit;

    std::memcpy(b.history + luma_plane_bytes(g.in_width, g.in_height), &params, sizeof params);
    // A frame without a single pixel pair (in_width below 2) has nothing to
    // convert; its rows are not even visited, however many a media type
    // claims, so such a frame costs nothing.
    if ((g.in_width >> 1) > 0 && g.in_height > 0)
        MethodTable[method](b.dst, b.src, b.history, g.in_width, g.out_width, g.in_height);
    if (data_length) *data_length = output_frame_bytes(g.out_width, g.out_height);
    return StepResult::ok;
}

}  // namespace quarv
