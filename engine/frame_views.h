// Frames as hosts hand them over: plane pointers and strides, in any of the
// 4:2:0 layouts decoders produce and the 4:2:2 layouts renderers, encoders
// and capture cards take. A view owns nothing; the converter (converter.h)
// reads a source view and writes a destination view.
//
// The chroma values a method computes do not depend on the layouts: every
// source layout gives the same U and V numbers for the same picture, and
// every destination layout receives the same numbers, only placed
// differently in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarv {

// 8-bit 4:2:0 layouts: one chroma line per two rows, one chroma sample per
// two columns.
enum class SourceLayout : int {
    yv12,  // planar Y, V, U (in a contiguous frame the V plane comes first)
    i420,  // planar Y, U, V (also called IYUV)
    nv12,  // Y, then one plane of interleaved U V pairs
    nv21,  // Y, then one plane of interleaved V U pairs
};
constexpr int kSourceLayoutCount = 4;

// 8-bit 4:2:2 layouts: one chroma line per row.
enum class DestLayout : int {
    yuy2,       // packed Y0 U Y1 V
    uyvy,       // packed U Y0 V Y1
    yvyu,       // packed Y0 V Y1 U
    planar422,  // planar Y, U, V, chroma planes half as wide as the luma (I422, Y42B)
};
constexpr int kDestLayoutCount = 4;

// "yv12", "i420", "nv12", "nv21"; "yuy2", "uyvy", "yvyu", "planar422".
const char* layout_name(SourceLayout layout);
const char* layout_name(DestLayout layout);
std::optional<SourceLayout> find_source_layout(std::string_view name);
std::optional<DestLayout> find_dest_layout(std::string_view name);

constexpr bool is_interleaved(SourceLayout layout) {
    return layout == SourceLayout::nv12 || layout == SourceLayout::nv21;
}

// A source frame. Planar layouts (yv12, i420): y, u and v are the three
// planes, each with its own stride, wherever they are in memory. Interleaved
// layouts (nv12, nv21): y, and u pointing at the chroma plane (its first
// pair); v is not used. Strides are in bytes and positive; rows may be longer
// than the picture. The chroma planes hold (height + 1) / 2 lines of
// (width + 1) / 2 samples; only height / 2 lines and width / 2 samples are
// read (odd sizes: see converter.h).
struct SourceView {
    SourceLayout layout = SourceLayout::yv12;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* y = nullptr;
    std::ptrdiff_t y_stride = 0;
    const uint8_t* u = nullptr;  // interleaved layouts: the chroma plane
    std::ptrdiff_t u_stride = 0;
    const uint8_t* v = nullptr;  // planar layouts only
    std::ptrdiff_t v_stride = 0;
};

// A destination frame of the same width and height as the source. Packed
// layouts: y is the frame, y_stride its row stride in bytes (at least
// 2 * width rounded down to pairs, i.e. 4 * (width / 2)). planar422: y, u, v
// are the planes, the chroma planes width / 2 samples wide.
struct DestView {
    DestLayout layout = DestLayout::yuy2;
    uint8_t* y = nullptr;  // packed layouts: the frame
    std::ptrdiff_t y_stride = 0;
    uint8_t* u = nullptr;
    std::ptrdiff_t u_stride = 0;
    uint8_t* v = nullptr;
    std::ptrdiff_t v_stride = 0;
};

// Contiguous frames, as files, pipes and most media types carry them:
// planes one after the other, the luma stride given (at least the width),
// chroma strides half of it (planar) or equal to it (interleaved); the
// chroma planes of odd sizes rounded up, as the formats define them.
std::size_t contiguous_source_bytes(SourceLayout layout, int32_t width, int32_t height,
                                    std::ptrdiff_t y_stride);
SourceView contiguous_source(SourceLayout layout, const uint8_t* data, int32_t width,
                             int32_t height, std::ptrdiff_t y_stride);
// Packed: stride is the row stride in bytes. planar422: stride is the luma
// stride, the chroma planes' strides half of it, rounded up.
std::size_t contiguous_dest_bytes(DestLayout layout, int32_t height, std::ptrdiff_t stride);
DestView contiguous_dest(DestLayout layout, uint8_t* data, int32_t height, std::ptrdiff_t stride);
// The smallest stride of a packed row or a planar luma row of this width.
std::ptrdiff_t packed_row_bytes(int32_t width);

}  // namespace quarv
