// Writers of converted frames: a YUV4MPEG2 4:2:2 stream, or raw packed YUY2.
// Every frame is flushed as soon as it is written, so a pipe downstream sees
// it at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/byte_stream.h"
#include "cli/y4m_reader.h"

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
    // Writes one converted YUY2 frame (2 * width * height bytes) and flushes.
    // parameters: the input frame's FRAME parameters, kept where the format
    // has them. The frame's bytes may serve as scratch: they are spent.
    virtual bool write_frame(uint8_t* yuy2, std::string_view parameters) = 0;
};

// YUV4MPEG2, C422: each frame's planes Y, U (Cb), V (Cr).
class Y4mWriter final : public FrameWriter {
  public:
    Y4mWriter(ByteSink& sink, const Y4mHeader& input);
    bool start() override;
    bool write_frame(uint8_t* yuy2, std::string_view parameters) override;

  private:
    ByteSink& sink_;
    Y4mHeader input_;
    std::vector<uint8_t> row_;  // the Cr row of the top row (see write_frame)
};

// Raw YUY2: the frames' bytes back to back, nothing else.
class Yuy2Writer final : public FrameWriter {
  public:
    Yuy2Writer(ByteSink& sink, int32_t width, int32_t height)
        : sink_(sink), width_(width), height_(height) {}
    bool start() override { return true; }
    bool write_frame(uint8_t* yuy2, std::string_view parameters) override;

  private:
    ByteSink& sink_;
    int32_t width_;
    int32_t height_;
};

}  // namespace quarv::cli
