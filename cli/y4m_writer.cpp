#include "cli/y4m_writer.h"

#include <algorithm>

namespace quarv::cli {
namespace {

std::string ratio(const Ratio& r) {
    return std::to_string(r.num) + ":" + std::to_string(r.den);
}

// Byte first, first + Step, first + 2 * Step ... of a packed row: one plane's
// row. Constant steps let the compiler vectorise the loop.
template <int First, int Step>
void gather(const uint8_t* __restrict packed, int32_t count, uint8_t* __restrict out) {
    for (int32_t i = 0; i < count; ++i) out[i] = packed[First + Step * i];
}

}  // namespace

std::string y4m_output_header(const Y4mHeader& in) {
    std::string h = "YUV4MPEG2 W" + std::to_string(in.width) + " H" + std::to_string(in.height);
    if (in.frame_rate) h += " F" + ratio(*in.frame_rate);
    if (in.interlacing) h += std::string(" I") + in.interlacing;
    if (in.aspect) h += " A" + ratio(*in.aspect);
    h += " C422";
    for (const std::string& x : in.x_fields) h += " X" + x;
    h += '\n';
    return h;
}

Y4mWriter::Y4mWriter(ByteSink& sink, const Y4mHeader& input)
    : sink_(sink), input_(input), row_(std::size_t(input.width) / 2) {}

bool Y4mWriter::start() {
    const std::string header = y4m_output_header(input_);
    return sink_.write(reinterpret_cast<const uint8_t*>(header.data()), header.size()) &&
           sink_.flush();
}

bool Y4mWriter::write_frame(uint8_t* yuy2, std::string_view parameters) {
    std::string marker = "FRAME";
    if (!parameters.empty()) {
        marker += ' ';
        marker += parameters;
    }
    marker += '\n';
    if (!sink_.write(reinterpret_cast<const uint8_t*>(marker.data()), marker.size())) return false;

    // Y is every even byte of a packed row, U the bytes 4x + 1, V the bytes
    // 4x + 3. Two passes over the frame: Y rows, then U and V rows, with no
    // frame-sized copy. Y and U rows are gathered straight into the sink's
    // buffer; V rows go to the front of the frame itself, whose packed rows
    // the pass has read by then (V row r ends at byte W/2 (r + 1), packed row
    // r starts at byte 2W r; only the top row needs a detour), and leave in
    // one write.
    const int32_t w = input_.width;
    const std::size_t stride = 2 * std::size_t(w), half = std::size_t(w) / 2;
    const auto put_row = [&](auto gather_row, const uint8_t* packed, std::size_t count) {
        uint8_t* out = sink_.reserve(count);
        if (!out) return false;
        gather_row(packed, int32_t(count), out);
        return sink_.commit(count);
    };
    for (int32_t r = 0; r < input_.height; ++r)
        if (!put_row(gather<0, 2>, yuy2 + std::size_t(r) * stride, std::size_t(w))) return false;
    for (int32_t r = 0; r < input_.height; ++r) {
        const uint8_t* packed = yuy2 + std::size_t(r) * stride;
        if (!put_row(gather<1, 4>, packed, half)) return false;
        gather<3, 4>(packed, int32_t(half), r == 0 ? row_.data() : yuy2 + std::size_t(r) * half);
        if (r == 0) std::copy(row_.begin(), row_.end(), yuy2);
    }
    return sink_.write(yuy2, half * std::size_t(input_.height)) && sink_.flush();
}

bool Yuy2Writer::write_frame(uint8_t* yuy2, std::string_view) {
    const std::size_t bytes = 2 * std::size_t(width_) * std::size_t(height_);
    return sink_.write(yuy2, bytes) && sink_.flush();
}

}  // namespace quarv::cli
