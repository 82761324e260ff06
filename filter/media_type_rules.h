// The converter filter's media-type rules as portable functions over plain
// values: where a type's bitmap header is, which input types are accepted,
// which input/output pairs convert and with what FrameGeometry, the output
// type the filter proposes, and the size of its output buffers.
//
// The structures mirror the platform's byte layouts (AM_MEDIA_TYPE's GUIDs and
// format block, VIDEOINFOHEADER, VIDEOINFOHEADER2, BITMAPINFOHEADER, all
// little-endian) so that the filter hands the platform's bytes straight in and
// a fuzzer can drive every rule with arbitrary ones. Nothing here trusts a
// size or a count found in a format block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/frame_contract.h"
#include "engine/frame_views.h"

namespace quarv {

// A GUID in its in-memory layout (16 bytes).
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16, "a GUID is 16 bytes");
bool operator==(const Guid& a, const Guid& b);
inline bool operator!=(const Guid& a, const Guid& b) {
    return !(a == b);
}

// The platform's identifiers the rules compare with.
extern const Guid kMediaTypeVideo;
extern const Guid kMediaSubtypeYV12;
extern const Guid kMediaSubtypeYUY2;
extern const Guid kMediaSubtypeI420;
extern const Guid kMediaSubtypeIYUV;
extern const Guid kMediaSubtypeNV12;
extern const Guid kMediaSubtypeUYVY;
extern const Guid kFormatVideoInfo;
extern const Guid kFormatVideoInfo2;

constexpr uint32_t kFourccYV12 = 0x32315659;  // "YV12"
constexpr uint32_t kFourccYUY2 = 0x32595559;  // "YUY2"
constexpr uint32_t kFourccI420 = 0x30323449;  // "I420"
constexpr uint32_t kFourccIYUV = 0x56555949;  // "IYUV"
constexpr uint32_t kFourccNV12 = 0x3231564E;  // "NV12"
constexpr uint32_t kFourccUYVY = 0x59565955;  // "UYVY"

// The subtypes the filter converts, each with the FOURCC its bitmap header
// must carry and the engine's layout of its frames, in the order the filter
// lists them: YV12 and YUY2 first (the pair the filter was made for), then the
// others. Registration lists the pin types in this order too, and the output
// pin proposes the output subtypes in it.
struct InputSubtype {
    Guid subtype;
    uint32_t fourcc;
    SourceLayout layout;
};
struct OutputSubtype {
    Guid subtype;
    uint32_t fourcc;
    DestLayout layout;
};
constexpr int kInputSubtypeCount = 4;
constexpr int kOutputSubtypeCount = 2;
extern const InputSubtype kInputSubtypes[kInputSubtypeCount];
extern const OutputSubtype kOutputSubtypes[kOutputSubtypeCount];

// Format block sizes and where each puts its BITMAPINFOHEADER.
constexpr std::size_t kVideoInfoSize = 88;
constexpr std::size_t kVideoInfoBitmapOffset = 48;
constexpr std::size_t kVideoInfo2Size = 112;
constexpr std::size_t kVideoInfo2BitmapOffset = 72;
// Both formats begin with the source rectangle, then the target rectangle.
constexpr std::size_t kSourceRectOffset = 0;
constexpr std::size_t kTargetRectOffset = 16;
constexpr std::size_t kBitmapHeaderSize = 40;

// The parts of a media type the rules read. format points at format_size
// bytes (may be null when format_size is 0).
struct MediaTypeView {
    Guid majortype{};
    Guid subtype{};
    Guid formattype{};
    const uint8_t* format = nullptr;
    std::size_t format_size = 0;
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
bool operator==(const Rect& a, const Rect& b);

// The BITMAPINFOHEADER fields the rules use, at their byte offsets within the
// header: biWidth 4, biHeight 8, biBitCount 14, biCompression 16, biSizeImage 20.
struct BitmapHeader {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bit_count = 0;
    uint32_t compression = 0;
    uint32_t size_image = 0;
};
constexpr std::size_t kBiWidthOffset = 4;
constexpr std::size_t kBiHeightOffset = 8;
constexpr std::size_t kBiBitCountOffset = 14;
constexpr std::size_t kBiCompressionOffset = 16;
constexpr std::size_t kBiSizeImageOffset = 20;

// Offset of the BITMAPINFOHEADER within the format block: FORMAT_VideoInfo
// with at least 88 bytes -> 48; otherwise FORMAT_VideoInfo2 with at least 112
// bytes -> 72; otherwise none (the type has no usable header).
std::optional<std::size_t> bitmap_header_offset(const MediaTypeView& type);

// The header and the two rectangles of a type with a usable header.
struct VideoFormat {
    Rect source;
    Rect target;
    BitmapHeader bitmap;
};
std::optional<VideoFormat> read_video_format(const MediaTypeView& type);

// |value| for a bitmap height; none for INT32_MIN, whose magnitude no 32-bit
// value holds (such a height is refused wherever a size is derived from it).
std::optional<int32_t> magnitude(int32_t value);

// Input types: video, one of kInputSubtypes, a usable header whose
// biCompression is that subtype's FOURCC. Sizes, bit count and rectangles
// are not examined. The layout of an accepted type's frames; none otherwise.
std::optional<SourceLayout> input_layout(const MediaTypeView& input);
inline bool accepts_input_type(const MediaTypeView& input) {
    return input_layout(input).has_value();
}
// The layout of an output type the filter can write: video, one of
// kOutputSubtypes, a usable header with biBitCount 16. None otherwise.
std::optional<DestLayout> output_layout(const MediaTypeView& output);

// A VIDEOINFOHEADER2's dwInterlaceFlags (at byte 48 of the format block);
// none for a type without a usable VIDEOINFOHEADER2.
constexpr std::size_t kInterlaceFlagsOffset = 48;
std::optional<uint32_t> interlace_flags(const MediaTypeView& type);

// The rectangle rule for a picture W wide and H high: an empty rectangle
// (right <= left or bottom <= top) or (0, 0, W, H) selects the full width W;
// (0, 0, r, H) with r <= W selects width r; any other rectangle is refused.
std::optional<int32_t> effective_width(const Rect& rect, int32_t width, int32_t height);

enum class TransformDecision {
    accepted,
    no_bitmap_header,  // either type has no usable header (E_UNEXPECTED)
    refused,           // the pair does not convert (VFW_E_INVALIDMEDIATYPE)
};

struct TransformCheck {
    TransformDecision decision = TransformDecision::refused;
    // The pair's geometry. Filled whenever both headers are usable, as far as
    // the checks got; only an accepted pair's geometry is fit to convert with.
    FrameGeometry geometry;
    // An accepted pair's layouts, and what the input type says of its
    // frames' interlacing (interlace_flags).
    SourceLayout source = SourceLayout::yv12;
    DestLayout dest = DestLayout::yuy2;
    std::optional<uint32_t> interlace_flags;
};

// Whether frames of the input type convert into buffers of the output type:
// - both types have a usable header;
// - the input is one of kInputSubtypes (its layout says how its bytes are
//   read; biCompression is CheckInputType's business);
// - the output is video YUY2 or UYVY with biBitCount 16 (what the output
//   buffers are sized from and what is written; any other output would be
//   delivered mislabelled);
// - widths are not negative and heights not INT32_MIN, and a frame of this
//   geometry is within what the conversion engine addresses;
// - |output height| equals |input height|;
// - the output row holds every converted input column: out_width >= 2 *
//   (in_width >> 1) (the kernels convert the whole input row, whatever its
//   source rectangle selects);
// - the rectangle rule gives both an effective width, and the two are equal.
TransformCheck check_transform(const MediaTypeView& input, const MediaTypeView& output);

// The output type the filter proposes, as the changes to make to a copy of
// the input type: subtype YUY2 (or UYVY, the second proposal), and in the
// header biWidth = w + (w AND 3), biSizeImage = biWidth * |h| * 2,
// biCompression "YUY2" (or "UYVY"), biBitCount 16.
// Everything else of the copy keeps the input's value, with one exception:
// when the copy's target rectangle would not select the input's picture width
// in the output row (the width grew because w is not a multiple of 4, or the
// input's source rectangle narrows the picture), the target rectangle becomes
// (0, 0, the input's effective width, |h|), so that the output row says which
// of its pixels carry the picture. Without it check_transform would refuse the
// filter's own proposal for every such input. An input whose source rectangle
// the rectangle rule refuses keeps its target rectangle (it cannot connect).
struct ProposedOutput {
    uint32_t fourcc = kFourccYUY2;
    int32_t width = 0;
    uint32_t size_image = 0;
    bool set_target = false;
    Rect target;
};
enum class ProposalResult { ok, no_bitmap_header, bad_size };
// bad_size: a negative width, a height of INT32_MIN, or a widened width or
// image size that does not fit its 32-bit field.
ProposalResult propose_output(const MediaTypeView& input, ProposedOutput* proposal,
                              const OutputSubtype& output = kOutputSubtypes[0]);

// Writes the proposal into a format block (the copy of the input's) whose
// header is at header_offset. The block must hold a header there (and so
// also the two rectangles before it).
void apply_proposal(uint8_t* format, std::size_t header_offset, const ProposedOutput& proposal);

// How the filter addresses the frames of an accepted pair. The input sample
// holds one contiguous frame whose luma stride is the header's biWidth
// (in_width):
// - yv12 as the filter has always read it (the fixed kernel table's frame):
//   the V plane at in_width * in_height, the U plane (in_width * in_height)
//   >> 2 bytes after it, both with the stride in_width >> 1;
// - i420 (also IYUV) and nv12 as the formats define their contiguous frame:
//   the chroma plane(s) after the luma, (in_height + 1) / 2 lines with a
//   stride of half the luma stride rounded up (planar) or of twice that
//   (NV12's interleaved pairs).
// The output sample holds packed rows of 2 * out_width bytes.
uint64_t input_frame_bytes_of(SourceLayout layout, const FrameGeometry& geometry);
SourceView input_frame_view(SourceLayout layout, const uint8_t* data,
                            const FrameGeometry& geometry);
DestView output_frame_view(DestLayout layout, uint8_t* data, const FrameGeometry& geometry);

// The DIB image size of a header: ((biBitCount * biWidth + 31) / 32) * 4 *
// |biHeight|, the row rounded up to whole 32-bit words. None for a negative
// width, a height of INT32_MIN, or a size beyond what an allocator's 32-bit
// signed buffer size holds.
std::optional<int32_t> dib_image_size(const BitmapHeader& bitmap);

}  // namespace quarv
