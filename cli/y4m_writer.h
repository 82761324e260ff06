// Writers of converted frames: a YUV4MPEG2 4:2:2 stream, or raw packed
// frames. Each takes frames in the layout it writes (frame_layout), so the
// converter writes straight into them and a writer only adds what the format
// puts around the bytes. Every frame is flushed as soon as it is written, so
// a pipe downstream sees it at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/byte_stream.h"
#include "cli/y4m_reader.h"
#include "engine/frame_views.h"

namespace quarv::cli {

// The output stream's header line, '\n' included: C422 with the input's
// width, height, frame rate, interlacing and aspect, and the X fields it
// keeps (Y4mHeader::x_fields; the conversion keeps the sample range).
std::string y4m_output_header(const Y4mHeader& input);

class FrameWriter {
  public:
    virtual ~FrameWriter() = default;
    // Writes whatever precedes the first frame.
    virtual bool start() = 0;
    // Writes one frame of frame_bytes() bytes, contiguous in the writer's
    // layout, and flushes. parameters: the input frame's FRAME parameters,
    // kept where the format has them.
    virtual bool write_frame(const uint8_t* frame, std::string_view parameters) = 0;
    virtual std::size_t frame_bytes() const = 0;
};

// YUV4MPEG2, C422: each frame a FRAME line and the planes Y, U (Cb), V (Cr),
// which is DestLayout::planar422 with a luma stride of the width.
class Y4mWriter final : public FrameWriter {
  public:
    Y4mWriter(ByteSink& sink, const Y4mHeader& input) : sink_(sink), input_(input) {}
    bool start() override;
    bool write_frame(const uint8_t* frame, std::string_view parameters) override;
    std::size_t frame_bytes() const override;

  private:
    ByteSink& sink_;
    Y4mHeader input_;
};

// Raw frames, packed (YUY2, UYVY) rows of 2 x width bytes back to back,
// nothing else.
class RawFrameWriter final : public FrameWriter {
  public:
    RawFrameWriter(ByteSink& sink, int32_t width, int32_t height)
        : sink_(sink), bytes_(2 * std::size_t(width) * std::size_t(height)) {}
    bool start() override { return true; }
    bool write_frame(const uint8_t* frame, std::string_view parameters) override;
    std::size_t frame_bytes() const override { return bytes_; }

  private:
    ByteSink& sink_;
    std::size_t bytes_;
};

}  // namespace quarv::cli
