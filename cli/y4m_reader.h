// Reader of YUV4MPEG2 streams of 8-bit 4:2:0 frames.
//
// A stream is one header line ("YUV4MPEG2" and space-separated tagged fields)
// followed by frames, each a "FRAME" line and the planes Y, Cb (U), Cr (V).
// The reader accepts the colour spaces C420, C420jpeg, C420mpeg2 and a header
// without a C field (4:2:0 by default), and reads each frame as the file holds
// it, planes Y, Cb (U), Cr (V): the I420 layout. These three differ only in
// the horizontal siting of the chroma, which the conversion keeps; their chroma
// lies midway between two picture rows, as every method takes it. C420paldv
// is refused: its chroma lies on other rows (Cb and Cr on alternate rows in
// PAL DV; ffmpeg writes it for chroma on the top row of each pair), so any
// method would shift its colours vertically; the message gives the ffmpeg
// command that resamples it to C420mpeg2 siting (per field for a stream
// flagged It or Ib), piped into quarv-convert.
//
// Limits: width and height are even, 2..kMaxDimension each, and a frame has at
// most kMaxPixels pixels (room for 16K UHD, 15360 x 8640). The bound keeps the
// converter's buffers (about 4.5 bytes per pixel in all) below 600 MiB and
// every offset the kernels compute inside 32 bits, whatever a header claims.
// Header and FRAME lines are at most kMaxLineBytes long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/byte_stream.h"

namespace quarv::cli {

constexpr int32_t kMaxDimension = 16384;
constexpr uint64_t kMaxPixels = uint64_t(1) << 27;  // 16384 x 8192
constexpr std::size_t kMaxLineBytes = 4096;

struct Ratio {
    uint32_t num = 0;
    uint32_t den = 0;
};

struct Y4mHeader {
    int32_t width = 0;                // W
    int32_t height = 0;               // H
    std::optional<Ratio> frame_rate;  // F, when present
    std::optional<Ratio> aspect;      // A (pixel aspect), when present; 0:0 is "unknown"
    char interlacing = 0;             // I: 'p', 't', 'b', 'm' or '?'; 0 when absent
    std::string colour_space;         // C without its letter ("420jpeg"); empty when absent
    std::string colour_range;         // XCOLORRANGE: FULL or LIMITED; empty when absent
    // The X fields the output keeps, without their X, in order: every one
    // but XYSCSS (the 4:2:0 siting, untrue of 4:2:2) and the XCOLORRANGE
    // fields but the first with a value the format defines (FULL, LIMITED).
    std::vector<std::string> x_fields;
    // Those left out, with their X ("XYSCSS=420JPEG"), for a warning each.
    std::vector<std::string> dropped_fields;
};

// Why a field of Y4mHeader::dropped_fields is not in the output, for its
// warning: "XYSCSS=420JPEG left out of the output: ...".
std::string dropped_field_text(std::string_view field);

// Size in bytes of one 8-bit 4:2:0 frame: Y plane plus two quarter planes.
uint64_t frame_bytes(const Y4mHeader& header);

// Parses a stream header line, without its '\n'. On failure returns false and
// sets error to a one-line description naming the problem.
bool parse_y4m_header(std::string_view line, Y4mHeader& header, std::string& error);

class Y4mReader {
  public:
    explicit Y4mReader(ByteSource& source) : source_(source) {}

    // Reads and parses the stream header.
    bool read_header(std::string& error);
    const Y4mHeader& header() const { return header_; }

    enum class Frame { ok, end, error };

    // Reads the next frame into frame (frame_bytes(header()) bytes) as the
    // file holds it, the I420 layout: Y at 0, Cb at W*H, Cr at W*H + W*H/4.
    // Returns end when the stream ends cleanly before a frame, error (with
    // error set) for a missing FRAME marker, a truncated frame or a read error.
    Frame read_frame(uint8_t* frame, std::size_t size, std::string& error);

    // read_frame in two steps, so that a caller can find memory for a frame
    // once it knows one comes: the FRAME line, then the planes.
    Frame read_frame_header(std::string& error);
    Frame read_frame_data(uint8_t* frame, std::size_t size, std::string& error);

    // The parameters of the last FRAME line read (the text after "FRAME ").
    const std::string& frame_parameters() const { return frame_parameters_; }
    // Frames read completely so far.
    uint64_t frames_read() const { return frames_read_; }

  private:
    enum class Line { ok, end, too_long, unterminated, read_error };
    Line read_line(std::string& line, std::size_t& bytes);

    ByteSource& source_;
    Y4mHeader header_;
    std::string frame_parameters_;
    uint64_t frames_read_ = 0;
};

}  // namespace quarv::cli
