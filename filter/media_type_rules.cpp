#include "filter/media_type_rules.h"

#include <cstring>
#include <limits>

namespace quarv {

namespace {

constexpr Guid fourcc_subtype(uint32_t fourcc) {
    return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t read_i32(const uint8_t* p) {
    const uint32_t u = read_u32(p);
    int32_t value;
    std::memcpy(&value, &u, sizeof value);
    return value;
}
void write_u32(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}
Rect read_rect(const uint8_t* p) {
    return {read_i32(p), read_i32(p + 4), read_i32(p + 8), read_i32(p + 12)};
}

}  // namespace

const Guid kMediaTypeVideo = fourcc_subtype(0x73646976);  // 'vids'
const Guid kMediaSubtypeYV12 = fourcc_subtype(kFourccYV12);
const Guid kMediaSubtypeYUY2 = fourcc_subtype(kFourccYUY2);
const Guid kMediaSubtypeI420 = fourcc_subtype(kFourccI420);
const Guid kMediaSubtypeIYUV = fourcc_subtype(kFourccIYUV);
const Guid kMediaSubtypeNV12 = fourcc_subtype(kFourccNV12);
const Guid kMediaSubtypeUYVY = fourcc_subtype(kFourccUYVY);

const InputSubtype kInputSubtypes[kInputSubtypeCount] = {
    {fourcc_subtype(kFourccYV12), kFourccYV12, SourceLayout::yv12},
    {fourcc_subtype(kFourccI420), kFourccI420, SourceLayout::i420},
    {fourcc_subtype(kFourccIYUV), kFourccIYUV, SourceLayout::i420},
    {fourcc_subtype(kFourccNV12), kFourccNV12, SourceLayout::nv12},
};
const OutputSubtype kOutputSubtypes[kOutputSubtypeCount] = {
    {fourcc_subtype(kFourccYUY2), kFourccYUY2, DestLayout::yuy2},
    {fourcc_subtype(kFourccUYVY), kFourccUYVY, DestLayout::uyvy},
};
const Guid kFormatVideoInfo = {
    0x05589f80, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
const Guid kFormatVideoInfo2 = {
    0xf72a76a0, 0xeb0a, 0x11d0, {0xac, 0xe4, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};

bool operator==(const Guid& a, const Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::optional<std::size_t> bitmap_header_offset(const MediaTypeView& type) {
    if (type.format == nullptr) return std::nullopt;
    if (type.formattype == kFormatVideoInfo && type.format_size >= kVideoInfoSize)
        return kVideoInfoBitmapOffset;
    if (type.formattype == kFormatVideoInfo2 && type.format_size >= kVideoInfo2Size)
        return kVideoInfo2BitmapOffset;
    return std::nullopt;
}

std::optional<VideoFormat> read_video_format(const MediaTypeView& type) {
    const std::optional<std::size_t> offset = bitmap_header_offset(type);
    if (!offset) return std::nullopt;
    const uint8_t* header = type.format + *offset;
    VideoFormat f;
    f.source = read_rect(type.format + kSourceRectOffset);
    f.target = read_rect(type.format + kTargetRectOffset);
    f.bitmap.width = read_i32(header + kBiWidthOffset);
    f.bitmap.height = read_i32(header + kBiHeightOffset);
    f.bitmap.bit_count = uint16_t(header[kBiBitCountOffset] | header[kBiBitCountOffset + 1] << 8);
    f.bitmap.compression = read_u32(header + kBiCompressionOffset);
    f.bitmap.size_image = read_u32(header + kBiSizeImageOffset);
    return f;
}

std::optional<uint32_t> interlace_flags(const MediaTypeView& type) {
    if (bitmap_header_offset(type) != kVideoInfo2BitmapOffset) return std::nullopt;
    return read_u32(type.format + kInterlaceFlagsOffset);
}

std::optional<int32_t> magnitude(int32_t value) {
    if (value == std::numeric_limits<int32_t>::min()) return std::nullopt;
    return value < 0 ? -value : value;
}

namespace {

const InputSubtype* find_input(const Guid& subtype) {
    for (const InputSubtype& s : kInputSubtypes)
        if (s.subtype == subtype) return &s;
    return nullptr;
}

}  // namespace

std::optional<SourceLayout> input_layout(const MediaTypeView& input) {
    if (input.majortype != kMediaTypeVideo) return std::nullopt;
    const InputSubtype* subtype = find_input(input.subtype);
    if (!subtype) return std::nullopt;
    const std::optional<VideoFormat> format = read_video_format(input);
    if (!format || format->bitmap.compression != subtype->fourcc) return std::nullopt;
    return subtype->layout;
}

std::optional<DestLayout> output_layout(const MediaTypeView& output) {
    if (output.majortype != kMediaTypeVideo) return std::nullopt;
    const std::optional<VideoFormat> format = read_video_format(output);
    if (!format || format->bitmap.bit_count != 16) return std::nullopt;
    for (const OutputSubtype& s : kOutputSubtypes)
        if (s.subtype == output.subtype) return s.layout;
    return std::nullopt;
}

uint64_t input_frame_bytes_of(SourceLayout layout, const FrameGeometry& g) {
    if (layout == SourceLayout::yv12) return input_frame_bytes(g.in_width, g.in_height);
    return contiguous_source_bytes(layout, g.in_width, g.in_height, g.in_width);
}

SourceView input_frame_view(SourceLayout layout, const uint8_t* data, const FrameGeometry& g) {
    if (layout != SourceLayout::yv12)
        return contiguous_source(layout, data, g.in_width, g.in_height, g.in_width);
    const std::ptrdiff_t area = std::ptrdiff_t(luma_plane_bytes(g.in_width, g.in_height));
    SourceView s;
    s.layout = SourceLayout::yv12;
    s.width = g.in_width;
    s.height = g.in_height;
    s.y = data;
    s.y_stride = g.in_width;
    s.v = data + area;
    s.u = data + area + (area >> 2);
    s.u_stride = s.v_stride = g.in_width >> 1;
    return s;
}

DestView output_frame_view(DestLayout layout, uint8_t* data, const FrameGeometry& g) {
    DestView d;
    d.layout = layout;
    d.y = data;
    d.y_stride = std::ptrdiff_t(2) * g.out_width;
    return d;
}

std::optional<int32_t> effective_width(const Rect& r, int32_t width, int32_t height) {
    if (r.right <= r.left || r.bottom <= r.top) return width;
    if (r == Rect{0, 0, width, height}) return width;
    if (r.left == 0 && r.top == 0 && r.bottom == height && r.right <= width) return r.right;
    return std::nullopt;
}

TransformCheck check_transform(const MediaTypeView& input, const MediaTypeView& output) {
    TransformCheck check;
    const std::optional<VideoFormat> in = read_video_format(input);
    const std::optional<VideoFormat> out = read_video_format(output);
    if (!in || !out) {
        check.decision = TransformDecision::no_bitmap_header;
        return check;
    }
    check.decision = TransformDecision::refused;

    const std::optional<int32_t> in_height = magnitude(in->bitmap.height);
    const std::optional<int32_t> out_height = magnitude(out->bitmap.height);
    if (!in_height || !out_height) return check;
    FrameGeometry& g = check.geometry;
    g.in_width = in->bitmap.width;
    g.out_width = out->bitmap.width;
    g.in_height = *in_height;
    g.out_height = *out_height;

    const InputSubtype* source = find_input(input.subtype);
    const std::optional<DestLayout> dest = output_layout(output);
    if (!source || !dest) return check;
    check.source = source->layout;
    check.dest = *dest;
    check.interlace_flags = interlace_flags(input);
    if (g.in_width < 0 || g.out_width < 0) return check;
    // Frames the engine would refuse as unaddressable are refused here, at
    // connection, rather than frame after frame.
    constexpr uint64_t kMaxExtent = uint64_t(std::numeric_limits<int32_t>::max());
    if (history_buffer_bytes(g.in_width, g.in_height) > kMaxExtent ||
        output_frame_bytes(g.out_width, g.out_height) > kMaxExtent)
        return check;
    if (g.out_height != g.in_height) return check;
    // The kernels convert every column of the input row (its full stride),
    // whatever the source rectangle selects: the output row must hold them.
    if (g.out_width < 2 * (g.in_width >> 1)) return check;

    const std::optional<int32_t> in_effective =
        effective_width(in->source, g.in_width, g.in_height);
    if (!in_effective) return check;
    g.in_effective_width = *in_effective;
    const std::optional<int32_t> out_effective =
        effective_width(out->target, g.out_width, g.out_height);
    if (!out_effective) return check;
    g.out_effective_width = *out_effective;
    if (g.in_effective_width != g.out_effective_width) return check;

    check.decision = TransformDecision::accepted;
    return check;
}

ProposalResult propose_output(const MediaTypeView& input, ProposedOutput* proposal,
                              const OutputSubtype& output) {
    const std::optional<VideoFormat> in = read_video_format(input);
    if (!in) return ProposalResult::no_bitmap_header;
    const int64_t w = in->bitmap.width;
    const std::optional<int32_t> h = magnitude(in->bitmap.height);
    if (w < 0 || !h) return ProposalResult::bad_size;
    const int64_t width = w + (w & 3);
    const uint64_t size_image = uint64_t(width) * uint64_t(*h) * 2;
    if (width > std::numeric_limits<int32_t>::max() ||
        size_image > std::numeric_limits<uint32_t>::max())
        return ProposalResult::bad_size;
    proposal->fourcc = output.fourcc;
    proposal->width = int32_t(width);
    proposal->size_image = uint32_t(size_image);
    proposal->set_target = false;
    const std::optional<int32_t> picture = effective_width(in->source, int32_t(w), *h);
    if (picture && effective_width(in->target, int32_t(width), *h) != picture) {
        proposal->set_target = true;
        proposal->target = Rect{0, 0, *picture, *h};
    }
    return ProposalResult::ok;
}

void apply_proposal(uint8_t* format, std::size_t header_offset, const ProposedOutput& proposal) {
    uint8_t* header = format + header_offset;
    uint32_t width;
    std::memcpy(&width, &proposal.width, sizeof width);
    write_u32(header + kBiWidthOffset, width);
    write_u32(header + kBiSizeImageOffset, proposal.size_image);
    write_u32(header + kBiCompressionOffset, proposal.fourcc);
    header[kBiBitCountOffset] = 16;
    header[kBiBitCountOffset + 1] = 0;
    if (proposal.set_target) {
        const int32_t edges[4] = {proposal.target.left, proposal.target.top, proposal.target.right,
                                  proposal.target.bottom};
        for (int i = 0; i < 4; ++i) {
            uint32_t edge;
            std::memcpy(&edge, &edges[i], sizeof edge);
            write_u32(format + kTargetRectOffset + 4 * i, edge);
        }
    }
}

std::optional<int32_t> dib_image_size(const BitmapHeader& bitmap) {
    const std::optional<int32_t> h = magnitude(bitmap.height);
    if (bitmap.width < 0 || !h) return std::nullopt;
    // 16-bit bit count times a 31-bit width stays far inside 64 bits.
    const uint64_t row_words = (uint64_t(bitmap.bit_count) * uint64_t(bitmap.width) + 31) / 32;
    const uint64_t size = row_words * 4 * uint64_t(*h);
    if (size > uint64_t(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return int32_t(size);
}

}  // namespace quarv
