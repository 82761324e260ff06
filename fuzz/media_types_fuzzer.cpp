// The filter's media-type rules with arbitrary types: any format type and
// format block size, any header values and rectangles. Beyond "no crash, no
// read outside the format block" (each block sits in a heap buffer of exactly
// its size), it checks what the filter relies on:
// - an accepted pair's layouts are those of its subtypes, and its geometry
//   one the filter converts with buffers sized as the filter sizes them:
//   output samples of the output type's DIB size, a HistoryBuffer of
//   history_buffer_bytes, input samples of the layout's frame size; the
//   engine's Converter then converts it, reading and writing only inside
//   those buffers, and a YV12 into YUY2 pair gives the fixed kernel table's
//   bytes;
// - an accepted pair carries the input's VIDEOINFOHEADER2 interlace flags,
//   and every combination of them with any sample flags gives a frame kind
//   whose auto method is a method;
// - the proposed output types (YUY2, UYVY) of an accepted input type are
//   accepted with that input, unless the input's own source rectangle or
//   sizes cannot convert.
//
// Input layout, for the input type and then the output type:
//   1 byte  selectors: bit 0 major type (0 video, 1 other); bits 1-3 subtype
//           (0 YV12, 1 YUY2, 2 I420, 3 IYUV, 4 NV12, 5 UYVY, 6 other, 7 YV12);
//           bits 4-5 format type (0 VideoInfo, 1 VideoInfo2, 2 other,
//           3 VideoInfo2)
//   2 bytes format block size, little-endian
//   that many bytes of format block (fewer when the input ends)
// then 1 byte: the method used when an accepted pair is converted (bit 7:
// which output subtype the proposal is checked with), and 4 bytes of sample
// flags, little-endian.
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "engine/conversion_step.h"
#include "engine/converter.h"
#include "engine/method_table.h"
#include "filter/frame_kind.h"
#include "filter/media_type_rules.h"
#include "fuzz/fuzz_check.h"

using namespace quarv;

namespace {

constexpr uint64_t kMaxExtent = uint64_t(std::numeric_limits<int32_t>::max());
// Accepted pairs whose three buffers together stay below this are converted.
constexpr uint64_t kMaxConvertBytes = uint64_t(1) << 20;

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    size_t take(uint8_t* out, size_t count) {
        const size_t n = count < size_ - position_ ? count : size_ - position_;
        if (n) std::memcpy(out, data_ + position_, n);
        position_ += n;
        return n;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

const Guid kOther = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};

// A media type whose format block lives in a heap buffer of exactly its size.
struct OwnedType {
    MediaTypeView view;
    std::vector<uint8_t> block;

    void point() {
        view.format = block.empty() ? nullptr : block.data();
        view.format_size = block.size();
    }
};

OwnedType read_type(Input& in) {
    OwnedType t;
    const uint8_t sel = in.byte();
    t.view.majortype = (sel & 1) ? kOther : kMediaTypeVideo;
    const Guid subtypes[8] = {kMediaSubtypeYV12,
                              kMediaSubtypeYUY2,
                              kMediaSubtypeI420,
                              kMediaSubtypeIYUV,
                              kMediaSubtypeNV12,
                              kMediaSubtypeUYVY,
                              kOther,
                              kMediaSubtypeYV12};
    t.view.subtype = subtypes[(sel >> 1) & 7];
    const Guid formats[4] = {kFormatVideoInfo, kFormatVideoInfo2, kOther, kFormatVideoInfo2};
    t.view.formattype = formats[(sel >> 4) & 3];
    size_t size = in.byte();
    size |= size_t(in.byte()) << 8;
    t.block.resize(size);
    t.block.resize(in.take(t.block.data(), size));
    t.point();
    return t;
}

void check_header_lookup(const MediaTypeView& type) {
    const std::optional<size_t> offset = bitmap_header_offset(type);
    FUZZ_CHECK(offset.has_value() == read_video_format(type).has_value());
    if (!offset) return;
    FUZZ_CHECK(type.format != nullptr);
    FUZZ_CHECK(*offset + kBitmapHeaderSize <= type.format_size);
    FUZZ_CHECK(kTargetRectOffset + 16 <= *offset);
}

void check_rectangle_rule(const Rect& r, int32_t width, int32_t height) {
    const std::optional<int32_t> w = effective_width(r, width, height);
    if (!w) return;
    if (r.right <= r.left || r.bottom <= r.top) {
        FUZZ_CHECK(*w == width);
    } else {
        FUZZ_CHECK(r.left == 0 && r.top == 0 && r.bottom == height && r.right <= width);
        FUZZ_CHECK(*w == r.right);
    }
}

const InputSubtype* input_subtype(const Guid& subtype) {
    for (const InputSubtype& s : kInputSubtypes)
        if (s.subtype == subtype) return &s;
    return nullptr;
}
const OutputSubtype* output_subtype(const Guid& subtype) {
    for (const OutputSubtype& s : kOutputSubtypes)
        if (s.subtype == subtype) return &s;
    return nullptr;
}

// The filter's conversion of a frame of an accepted pair, in heap buffers of
// exactly the sizes it checks: the output sample of `dst_size` bytes, the
// input of the layout's frame size, the HistoryBuffer the filter allocates.
// A YV12 into YUY2 frame also goes through the fixed table: the same bytes.
void convert_as_the_filter(const TransformCheck& check, size_t dst_size, uint32_t method) {
    const FrameGeometry& g = check.geometry;
    const size_t src_size = size_t(input_frame_bytes_of(check.source, g));
    const size_t history_size = size_t(history_buffer_bytes(g.in_width, g.in_height));
    std::vector<uint8_t> dst(dst_size, 0x5a), src(src_size), history(history_size, 0);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37 + (i >> 7));
    Converter converter;
    converter.clear_on_method_switch(false);
    converter.use_history_buffer(history.data(), history.size());
    const KernelParams params{32, 32, kDisplayBoth};
    const ConvertResult r = converter.convert(
        input_frame_view(check.source, src.empty() ? nullptr : src.data(), g),
        output_frame_view(check.dest, dst.empty() ? nullptr : dst.data(), g), method, params);
    FUZZ_CHECK(r == ConvertResult::ok);
    if (check.source != SourceLayout::yv12 || check.dest != DestLayout::yuy2) return;
    std::vector<uint8_t> table_dst(dst_size, 0x5a), table_history(history_size, 0);
    const FrameBuffers b{table_dst.empty() ? nullptr : table_dst.data(),
                         table_dst.size(),
                         src.empty() ? nullptr : src.data(),
                         src.size(),
                         table_history.data(),
                         table_history.size()};
    uint64_t length = 0;
    FUZZ_CHECK(run_conversion_step(b, g, method, params, &length) == StepResult::ok);
    FUZZ_CHECK(length == required_output_bytes(g));
    FUZZ_CHECK(table_dst == dst);
}

// Everything the filter does with an accepted pair must fit its buffers.
void check_accepted(const TransformCheck& check, const MediaTypeView& input,
                    const MediaTypeView& output, uint32_t method) {
    const FrameGeometry& g = check.geometry;
    const VideoFormat in = *read_video_format(input);
    const VideoFormat out = *read_video_format(output);
    FUZZ_CHECK(output.majortype == kMediaTypeVideo);
    const InputSubtype* source = input_subtype(input.subtype);
    const OutputSubtype* dest = output_subtype(output.subtype);
    FUZZ_CHECK(source && source->layout == check.source);
    FUZZ_CHECK(dest && dest->layout == check.dest);
    FUZZ_CHECK(out.bitmap.bit_count == 16);
    FUZZ_CHECK(check.interlace_flags == interlace_flags(input));
    FUZZ_CHECK(check.interlace_flags.has_value() ==
               (input.formattype == kFormatVideoInfo2 && bitmap_header_offset(input).has_value()));
    FUZZ_CHECK(g.in_width == in.bitmap.width && g.out_width == out.bitmap.width);
    FUZZ_CHECK(g.in_width >= 0 && g.out_width >= 0 && g.in_height >= 0);
    FUZZ_CHECK(g.in_height == g.out_height);
    FUZZ_CHECK(g.out_width >= 2 * (g.in_width >> 1));
    FUZZ_CHECK(g.in_effective_width == g.out_effective_width);

    // Output samples are sized by the output type's DIB size. None means the
    // filter refuses the connection when it sizes the buffers (an odd width
    // whose rounded-up rows pass 2^31 bytes), so no frame is ever converted.
    const std::optional<int32_t> dib = dib_image_size(out.bitmap);
    if (!dib) {
        FUZZ_CHECK(g.out_width % 2 == 1);
        return;
    }
    FUZZ_CHECK(uint64_t(*dib) >= required_output_bytes(g));
    FUZZ_CHECK(required_history_bytes(g) <= kMaxExtent);

    // A YV12 input's DIB size holds the frame the filter reads from it; the
    // other layouts' frames of odd sizes round their chroma up, which a
    // DIB size of 12 bits a pixel need not hold: the filter compares each
    // sample's data length with the frame instead.
    if (check.source == SourceLayout::yv12 && in.bitmap.bit_count >= 12) {
        if (const std::optional<int32_t> in_dib = dib_image_size(in.bitmap))
            FUZZ_CHECK(uint64_t(*in_dib) >= input_frame_bytes_of(check.source, g));
    }
    FUZZ_CHECK(input_frame_bytes_of(check.source, g) <= 2 * kMaxExtent);

    // Small frames are converted. (A frame 0 or 1 pixel wide needs no
    // buffer whatever its height; tall ones are left out.)
    if (uint64_t(*dib) + input_frame_bytes_of(check.source, g) + required_history_bytes(g) >
            kMaxConvertBytes ||
        g.in_height > (1 << 16))
        return;
    convert_as_the_filter(check, size_t(*dib), method % kMethodCount);
}

void check_proposal(const OwnedType& input, uint32_t method, const OutputSubtype& subtype) {
    ProposedOutput p;
    const ProposalResult result = propose_output(input.view, &p, subtype);
    const std::optional<VideoFormat> in = read_video_format(input.view);
    FUZZ_CHECK((result == ProposalResult::no_bitmap_header) == !in.has_value());
    if (result != ProposalResult::ok) return;

    const int32_t w = in->bitmap.width;
    const int32_t h = *magnitude(in->bitmap.height);
    FUZZ_CHECK(p.width >= w && p.width - w <= 3 && p.width % 2 == 0);
    FUZZ_CHECK(uint64_t(p.size_image) == 2 * uint64_t(p.width) * uint64_t(h));

    OwnedType proposed;
    proposed.view = input.view;
    proposed.view.subtype = subtype.subtype;
    proposed.block = input.block;
    proposed.point();
    apply_proposal(proposed.block.data(), *bitmap_header_offset(proposed.view), p);
    const VideoFormat out = *read_video_format(proposed.view);
    FUZZ_CHECK(out.bitmap.width == p.width && out.bitmap.height == in->bitmap.height);
    FUZZ_CHECK(out.bitmap.bit_count == 16 && out.bitmap.compression == subtype.fourcc);
    FUZZ_CHECK(out.bitmap.size_image == p.size_image);
    FUZZ_CHECK(out.source == in->source);
    FUZZ_CHECK(p.set_target || out.target == in->target);
    const std::optional<int32_t> dib = dib_image_size(out.bitmap);
    if (dib) FUZZ_CHECK(uint32_t(*dib) == p.size_image);

    const TransformCheck check = check_transform(input.view, proposed.view);
    if (check.decision == TransformDecision::accepted) {
        check_accepted(check, input.view, proposed.view, method);
        return;
    }
    if (!accepts_input_type(input.view)) return;
    // An input the filter takes is refused its own proposal only when the
    // frame cannot convert at all. A frame of no rows is one of those when
    // its row widens: no target rectangle of height 0 selects a narrower
    // width (the rectangle rule reads it as empty, selecting the whole row).
    const bool cannot_convert = !effective_width(in->source, w, h) || (h == 0 && p.width != w) ||
                                history_buffer_bytes(w, h) > kMaxExtent ||
                                output_frame_bytes(p.width, h) > kMaxExtent;
    FUZZ_CHECK(cannot_convert);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const OwnedType input = read_type(in);
    const OwnedType output = read_type(in);
    const uint8_t method_byte = in.byte();
    const uint32_t method = method_byte & 0x7f;
    uint32_t sample_flags = 0;
    for (int i = 0; i < 4; ++i) sample_flags |= uint32_t(in.byte()) << (8 * i);

    for (const OwnedType* t : {&input, &output}) {
        check_header_lookup(t->view);
        if (const std::optional<VideoFormat> f = read_video_format(t->view)) {
            check_rectangle_rule(f->source, f->bitmap.width, f->bitmap.height);
            check_rectangle_rule(f->target, f->bitmap.width, f->bitmap.height);
            if (const std::optional<int32_t> dib = dib_image_size(f->bitmap)) FUZZ_CHECK(*dib >= 0);
        }
        if (const std::optional<SourceLayout> layout = input_layout(t->view)) {
            FUZZ_CHECK(t->view.majortype == kMediaTypeVideo);
            const InputSubtype* subtype = input_subtype(t->view.subtype);
            FUZZ_CHECK(subtype && subtype->layout == *layout);
            FUZZ_CHECK(read_video_format(t->view)->bitmap.compression == subtype->fourcc);
        }
        // Whatever the stream and the sample say, auto picks a method.
        const std::optional<uint32_t> stream = interlace_flags(t->view);
        for (const std::optional<uint32_t> sample :
             {std::optional<uint32_t>(sample_flags), std::optional<uint32_t>()}) {
            const FrameKind kind = frame_kind(stream, sample);
            FUZZ_CHECK(int(kind) >= 0 && int(kind) < kFrameKindCount);
            FUZZ_CHECK(is_method(auto_method(kind)));
            if (!stream) FUZZ_CHECK(kind == FrameKind::unknown);
        }
    }

    const TransformCheck check = check_transform(input.view, output.view);
    const bool headers = read_video_format(input.view) && read_video_format(output.view);
    FUZZ_CHECK((check.decision == TransformDecision::no_bitmap_header) == !headers);
    if (check.decision == TransformDecision::accepted)
        check_accepted(check, input.view, output.view, method);

    check_proposal(input, method, kOutputSubtypes[(method_byte >> 7) % kOutputSubtypeCount]);
    return 0;
}
