#include "cli/y4m_writer.h"

namespace quarv::cli {
namespace {

std::string ratio(const Ratio& r) {
    return std::to_string(r.num) + ":" + std::to_string(r.den);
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

bool Y4mWriter::start() {
    const std::string header = y4m_output_header(input_);
    return sink_.write(reinterpret_cast<const uint8_t*>(header.data()), header.size()) &&
           sink_.flush();
}

std::size_t Y4mWriter::frame_bytes() const {
    return contiguous_dest_bytes(DestLayout::planar422, input_.height, input_.width);
}

bool Y4mWriter::write_frame(const uint8_t* frame, std::string_view parameters) {
    std::string marker = "FRAME";
    if (!parameters.empty()) {
        marker += ' ';
        marker += parameters;
    }
    marker += '\n';
    return sink_.write(reinterpret_cast<const uint8_t*>(marker.data()), marker.size()) &&
           sink_.write(frame, frame_bytes()) && sink_.flush();
}

bool RawFrameWriter::write_frame(const uint8_t* frame, std::string_view) {
    return sink_.write(frame, bytes_) && sink_.flush();
}

}  // namespace quarv::cli
