// The conversion step: what is done with one frame once its input and output
// buffers are at hand. It checks that the frame fits every buffer it touches,
// writes KernelParams and runs the selected kernel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/frame_contract.h"

namespace quarv {

enum class StepResult {
    ok,
    no_history,             // no HistoryBuffer: nothing converted
    bad_method,             // not an index of the method list
    bad_geometry,           // negative sizes, or sizes beyond what 32-bit offsets address
    heights_differ,         // out_height != in_height
    output_row_too_narrow,  // out_width < 2 * (in_width >> 1)
    output_too_small,       // output buffer < 2 * out_width * in_height bytes
    input_too_short,        // input data < in_width * in_height + 2 * P bytes
    history_too_small,      // HistoryBuffer < in_width * in_height + 16 bytes
};

// A short English description of a result, for messages.
const char* describe(StepResult result);

struct FrameBuffers {
    uint8_t* dst = nullptr;
    std::size_t dst_size = 0;
    const uint8_t* src = nullptr;
    std::size_t src_size = 0;
    uint8_t* history = nullptr;
    std::size_t history_size = 0;
};

// The byte counts a geometry needs of each buffer.
uint64_t required_output_bytes(const FrameGeometry& geometry);
uint64_t required_input_bytes(const FrameGeometry& geometry);
uint64_t required_history_bytes(const FrameGeometry& geometry);

// Checks the geometry against the buffer sizes without converting anything.
StepResult check_frame(const FrameBuffers& buffers, const FrameGeometry& geometry);

// Converts one frame. On ok, *data_length (if given) receives the output's
// data length, out_height * out_width * 2. On any other result no byte of any
// buffer has been written. A frame narrower than one pixel pair (in_width
// below 2) writes only KernelParams: no kernel runs, the output and the
// history area keep their bytes.
StepResult run_conversion_step(const FrameBuffers& buffers, const FrameGeometry& geometry,
                               uint32_t method, const KernelParams& params,
                               uint64_t* data_length = nullptr);

}  // namespace quarv
