// The filter's media-type rules with arbitrary types: any format type and
// format block size, any header values and rectangles. Beyond "no crash, no
// read outside the format block" (each block sits in a heap buffer of exactly
// its size), it checks what the filter relies on:
// - an accepted pair's geometry is one the conversion step accepts with
//   buffers sized as the filter sizes them: output samples of the output
//   type's DIB size, a HistoryBuffer of required_history_bytes, input samples
//   of the input's DIB size when its bit count is YV12's 12 or more;
// - the proposed output type of an accepted input type is accepted with that
//   input, unless the input's own source rectangle or sizes cannot convert.
//
// Input layout, for the input type and then the output type:
//   1 byte  selectors: bit 0 major type (0 video, 1 other); bits 1-2 subtype
//           (0 YV12, 1 YUY2, 2 other, 3 YV12); bits 3-4 format type
//           (0 VideoInfo, 1 VideoInfo2, 2 other, 3 VideoInfo2)
//   2 bytes format block size, little-endian
//   that many bytes of format block (fewer when the input ends)
// then 1 byte: the method used when an accepted pair is converted.
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "engine/conversion_step.h"
#include "engine/method_table.h"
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
    const Guid subtypes[4] = {kMediaSubtypeYV12, kMediaSubtypeYUY2, kOther, kMediaSubtypeYV12};
    t.view.subtype = subtypes[(sel >> 1) & 3];
    const Guid formats[4] = {kFormatVideoInfo, kFormatVideoInfo2, kOther, kFormatVideoInfo2};
    t.view.formattype = formats[(sel >> 3) & 3];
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

// Everything the filter does with an accepted pair must fit its buffers.
void check_accepted(const TransformCheck& check, const MediaTypeView& input,
                    const MediaTypeView& output, uint32_t method) {
    const FrameGeometry& g = check.geometry;
    const VideoFormat in = *read_video_format(input);
    const VideoFormat out = *read_video_format(output);
    FUZZ_CHECK(output.majortype == kMediaTypeVideo && output.subtype == kMediaSubtypeYUY2);
    FUZZ_CHECK(out.bitmap.bit_count == 16);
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

    uint64_t src_size = required_input_bytes(g);
    if (in.bitmap.bit_count >= 12) {
        const std::optional<int32_t> in_dib = dib_image_size(in.bitmap);
        if (in_dib) {
            FUZZ_CHECK(uint64_t(*in_dib) >= required_input_bytes(g));
            src_size = uint64_t(*in_dib);
        }
    }
    // The step itself agrees; the pointers are only compared with null here.
    uint8_t dummy = 0;
    FrameBuffers sized{&dummy,           size_t(*dib), &dummy,
                       size_t(src_size), &dummy,       size_t(required_history_bytes(g))};
    FUZZ_CHECK(check_frame(sized, g) == StepResult::ok);

    // Small frames are converted, in heap buffers of exactly those sizes.
    // (A frame 0 or 1 pixel wide needs no buffer whatever its height, but the
    // kernels still visit every row; tall ones are left out.)
    if (uint64_t(*dib) + src_size + required_history_bytes(g) > kMaxConvertBytes ||
        g.in_height > (1 << 16))
        return;
    std::vector<uint8_t> dst(size_t(*dib), 0x5a), src(size_t(src_size), 0x80),
        history(size_t(required_history_bytes(g)), 0);
    const FrameBuffers real{dst.empty() ? nullptr : dst.data(),
                            dst.size(),
                            src.empty() ? nullptr : src.data(),
                            src.size(),
                            history.data(),
                            history.size()};
    const KernelParams params{32, 32, kDisplayBoth};
    uint64_t length = 0;
    FUZZ_CHECK(run_conversion_step(real, g, method % kMethodCount, params, &length) ==
               StepResult::ok);
    FUZZ_CHECK(length == required_output_bytes(g));
}

void check_proposal(const OwnedType& input, uint32_t method) {
    ProposedOutput p;
    const ProposalResult result = propose_output(input.view, &p);
    const std::optional<VideoFormat> in = read_video_format(input.view);
    FUZZ_CHECK((result == ProposalResult::no_bitmap_header) == !in.has_value());
    if (result != ProposalResult::ok) return;

    const int32_t w = in->bitmap.width;
    const int32_t h = *magnitude(in->bitmap.height);
    FUZZ_CHECK(p.width >= w && p.width - w <= 3 && p.width % 2 == 0);
    FUZZ_CHECK(uint64_t(p.size_image) == 2 * uint64_t(p.width) * uint64_t(h));

    OwnedType proposed;
    proposed.view = input.view;
    proposed.view.subtype = kMediaSubtypeYUY2;
    proposed.block = input.block;
    proposed.point();
    apply_proposal(proposed.block.data(), *bitmap_header_offset(proposed.view), p);
    const VideoFormat out = *read_video_format(proposed.view);
    FUZZ_CHECK(out.bitmap.width == p.width && out.bitmap.height == in->bitmap.height);
    FUZZ_CHECK(out.bitmap.bit_count == 16 && out.bitmap.compression == kFourccYUY2);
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
    const uint32_t method = in.byte();

    for (const OwnedType* t : {&input, &output}) {
        check_header_lookup(t->view);
        if (const std::optional<VideoFormat> f = read_video_format(t->view)) {
            check_rectangle_rule(f->source, f->bitmap.width, f->bitmap.height);
            check_rectangle_rule(f->target, f->bitmap.width, f->bitmap.height);
            if (const std::optional<int32_t> dib = dib_image_size(f->bitmap)) FUZZ_CHECK(*dib >= 0);
        }
        if (accepts_input_type(t->view)) {
            FUZZ_CHECK(t->view.majortype == kMediaTypeVideo);
            FUZZ_CHECK(t->view.subtype == kMediaSubtypeYV12);
            FUZZ_CHECK(read_video_format(t->view)->bitmap.compression == kFourccYV12);
        }
    }

    const TransformCheck check = check_transform(input.view, output.view);
    const bool headers = read_video_format(input.view) && read_video_format(output.view);
    FUZZ_CHECK((check.decision == TransformDecision::no_bitmap_header) == !headers);
    if (check.decision == TransformDecision::accepted)
        check_accepted(check, input.view, output.view, method);

    check_proposal(input, method);
    return 0;
}
