// The filter's media-type rules over plain bytes: bitmap header lookup, input
// acceptance, the rectangle rule, the pair check with its geometry, the
// proposed output type and the output buffer size, including hostile values.
#include "filter/media_type_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <cstring>
#include <string>
#include <vector>

namespace quarv {

// Readable names in failure messages.
void PrintTo(TransformDecision d, std::ostream* os) {
    const char* names[] = {"accepted", "no_bitmap_header", "refused"};
    *os << names[static_cast<int>(d)];
}
void PrintTo(ProposalResult r, std::ostream* os) {
    const char* names[] = {"ok", "no_bitmap_header", "bad_size"};
    *os << names[static_cast<int>(r)];
}

namespace {

// A media type with its own format block, filled like the platform's.
struct TestType {
    Guid majortype = kMediaTypeVideo;
    Guid subtype = kMediaSubtypeYV12;
    Guid formattype = kFormatVideoInfo;
    std::vector<uint8_t> format;

    MediaTypeView view() const {
        return {majortype, subtype, formattype, format.empty() ? nullptr : format.data(),
                format.size()};
    }
    std::size_t header() const {
        return formattype == kFormatVideoInfo2 ? kVideoInfo2BitmapOffset : kVideoInfoBitmapOffset;
    }
    void put32(std::size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) format[offset + i] = uint8_t(v >> (8 * i));
    }
    void put_rect(std::size_t offset, Rect r) {
        put32(offset, uint32_t(r.left));
        put32(offset + 4, uint32_t(r.top));
        put32(offset + 8, uint32_t(r.right));
        put32(offset + 12, uint32_t(r.bottom));
    }
    TestType& width(int32_t w) { return put32(header() + kBiWidthOffset, uint32_t(w)), *this; }
    TestType& height(int32_t h) { return put32(header() + kBiHeightOffset, uint32_t(h)), *this; }
    TestType& bits(uint16_t b) {
        format[header() + kBiBitCountOffset] = uint8_t(b);
        format[header() + kBiBitCountOffset + 1] = uint8_t(b >> 8);
        return *this;
    }
    TestType& compression(uint32_t c) { return put32(header() + kBiCompressionOffset, c), *this; }
    TestType& source(Rect r) { return put_rect(kSourceRectOffset, r), *this; }
    TestType& target(Rect r) { return put_rect(kTargetRectOffset, r), *this; }
};

TestType video_type(const Guid& formattype, const Guid& subtype, int32_t w, int32_t h,
                    std::size_t block = 0) {
    TestType t;
    t.subtype = subtype;
    t.formattype = formattype;
    const bool v2 = formattype == kFormatVideoInfo2;
    t.format.assign(block ? block : (v2 ? kVideoInfo2Size : kVideoInfoSize), 0);
    if (t.format.size() >= t.header() + kBitmapHeaderSize) {
        t.put32(t.header(), 40);
        t.width(w).height(h);
        // A FOURCC subtype's first field is its FOURCC.
        const bool packed = subtype == kMediaSubtypeYUY2 || subtype == kMediaSubtypeUYVY;
        t.bits(packed ? 16 : 12).compression(subtype.data1);
    }
    return t;
}
TestType yv12(int32_t w, int32_t h, const Guid& formattype = kFormatVideoInfo) {
    return video_type(formattype, kMediaSubtypeYV12, w, h);
}
TestType yuy2(int32_t w, int32_t h, const Guid& formattype = kFormatVideoInfo) {
    return video_type(formattype, kMediaSubtypeYUY2, w, h);
}
Guid fourcc_guid(uint32_t fourcc) {
    Guid g = kMediaSubtypeYUY2;
    g.data1 = fourcc;
    return g;
}
TestType of(const Guid& subtype, int32_t w, int32_t h, const Guid& formattype = kFormatVideoInfo) {
    return video_type(formattype, subtype, w, h);
}

// --- bitmap header lookup -------------------------------------------------

struct HeaderCase {
    const char* name;
    Guid formattype;
    std::size_t block;
    bool has_format;
    std::optional<std::size_t> offset;
};
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class BitmapHeaderOffset : public testing::TestWithParam<HeaderCase> {};

TEST_P(BitmapHeaderOffset, FollowsFormatTypeAndBlockSize) {
    const HeaderCase& c = GetParam();
    std::vector<uint8_t> block(c.block, 0);
    MediaTypeView v;
    v.formattype = c.formattype;
    v.format = c.has_format ? block.data() : nullptr;
    v.format_size = c.block;
    EXPECT_EQ(bitmap_header_offset(v), c.offset);
}

const Guid kFormatNone = {
    0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapHeaderOffset,
    testing::Values(HeaderCase{"videoinfo_88", kFormatVideoInfo, 88, true, 48},
                    HeaderCase{"videoinfo_87", kFormatVideoInfo, 87, true, std::nullopt},
                    HeaderCase{"videoinfo_larger_block", kFormatVideoInfo, 1112, true, 48},
                    HeaderCase{"videoinfo2_112", kFormatVideoInfo2, 112, true, 72},
                    HeaderCase{"videoinfo2_111", kFormatVideoInfo2, 111, true, std::nullopt},
                    HeaderCase{"videoinfo2_88", kFormatVideoInfo2, 88, true, std::nullopt},
                    HeaderCase{"other_format_type", kFormatNone, 112, true, std::nullopt},
                    HeaderCase{"null_block_claiming_size", kFormatVideoInfo, 88, false,
                               std::nullopt},
                    HeaderCase{"empty_block", kFormatVideoInfo, 0, false, std::nullopt}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(ReadVideoFormat, ReadsHeaderFieldsAndRectanglesOfBothLayouts) {
    for (const Guid& ft : {kFormatVideoInfo, kFormatVideoInfo2}) {
        TestType t = yv12(721, -3, ft);
        t.source({1, 2, 3, 4}).target({-5, 6, 7, 8});
        const std::optional<VideoFormat> f = read_video_format(t.view());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->bitmap.width, 721);
        EXPECT_EQ(f->bitmap.height, -3);
        EXPECT_EQ(f->bitmap.bit_count, 12);
        EXPECT_EQ(f->bitmap.compression, kFourccYV12);
        EXPECT_EQ(f->source, (Rect{1, 2, 3, 4}));
        EXPECT_EQ(f->target, (Rect{-5, 6, 7, 8}));
    }
}

// --- input types ----------------------------------------------------------

struct InputCase {
    const char* name;
    TestType type;
    bool accepted;
};
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class AcceptsInputType : public testing::TestWithParam<InputCase> {};

TEST_P(AcceptsInputType, NeedsVideoYV12WithUsableHeader) {
    EXPECT_EQ(accepts_input_type(GetParam().type.view()), GetParam().accepted);
}

TestType with_major(TestType t, const Guid& g) {
    return t.majortype = g, t;
}
TestType with_subtype(TestType t, const Guid& g) {
    return t.subtype = g, t;
}
TestType with_compression(TestType t, uint32_t c) {
    return t.compression(c), t;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptsInputType,
    testing::Values(
        InputCase{"videoinfo_88", yv12(720, 480), true},
        InputCase{"videoinfo_87", video_type(kFormatVideoInfo, kMediaSubtypeYV12, 720, 480, 87),
                  false},
        InputCase{"videoinfo2_112", yv12(720, 480, kFormatVideoInfo2), true},
        InputCase{"videoinfo2_111", video_type(kFormatVideoInfo2, kMediaSubtypeYV12, 720, 480, 111),
                  false},
        InputCase{"compression_yuy2", with_compression(yv12(720, 480), kFourccYUY2), false},
        InputCase{"subtype_yuy2", with_subtype(yv12(720, 480), kMediaSubtypeYUY2), false},
        InputCase{"not_video", with_major(yv12(720, 480), kFormatVideoInfo), false},
        InputCase{"odd_tiny_721x3", yv12(721, 3), true}, InputCase{"zero_size", yv12(0, 0), true},
        InputCase{"top_down_height", yv12(720, -480), true},
        // Sizes are not examined here; check_transform refuses them.
        InputCase{"hostile_sizes", yv12(INT_MIN, INT_MIN), true}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// Each input subtype with its own FOURCC gives its layout; a FOURCC of
// another subtype, or a subtype the filter does not read, gives none.
TEST(InputLayout, EachSubtypeWithItsOwnFourcc) {
    const Guid nv21 = {
        0x3132564E, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    const struct {
        const char* name;
        TestType type;
        std::optional<SourceLayout> layout;
    } cases[] = {
        {"yv12", of(kMediaSubtypeYV12, 64, 32), SourceLayout::yv12},
        {"i420", of(kMediaSubtypeI420, 64, 32), SourceLayout::i420},
        {"iyuv", of(kMediaSubtypeIYUV, 64, 32, kFormatVideoInfo2), SourceLayout::i420},
        {"nv12", of(kMediaSubtypeNV12, 64, 32, kFormatVideoInfo2), SourceLayout::nv12},
        {"i420_labelled_yv12", with_compression(of(kMediaSubtypeI420, 64, 32), kFourccYV12),
         std::nullopt},
        {"nv12_labelled_i420", with_compression(of(kMediaSubtypeNV12, 64, 32), kFourccI420),
         std::nullopt},
        {"nv21", with_compression(with_subtype(yv12(64, 32), nv21), nv21.data1), std::nullopt},
        {"uyvy_input", of(kMediaSubtypeUYVY, 64, 32), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(input_layout(c.type.view()), c.layout) << c.name;
        EXPECT_EQ(accepts_input_type(c.type.view()), c.layout.has_value()) << c.name;
    }
}

// --- the rectangle rule ---------------------------------------------------

struct RectCase {
    const char* name;
    Rect rect;
    int32_t width, height;
    std::optional<int32_t> effective;
};
void PrintTo(const RectCase& c, std::ostream* os) {
    *os << c.name;
}

class EffectiveWidth : public testing::TestWithParam<RectCase> {};

TEST_P(EffectiveWidth, EmptyFullOrLeftAlignedFullHeight) {
    const RectCase& c = GetParam();
    EXPECT_EQ(effective_width(c.rect, c.width, c.height), c.effective);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectiveWidth,
    testing::Values(RectCase{"empty", {0, 0, 0, 0}, 720, 480, 720},
                    RectCase{"empty_right_left_of_left", {100, 0, 50, 480}, 720, 480, 720},
                    RectCase{"empty_flat", {0, 10, 720, 10}, 720, 480, 720},
                    RectCase{"full", {0, 0, 720, 480}, 720, 480, 720},
                    RectCase{"narrower", {0, 0, 704, 480}, 720, 480, 704},
                    RectCase{"one_column", {0, 0, 1, 480}, 720, 480, 1},
                    RectCase{"wider", {0, 0, 800, 480}, 720, 480, std::nullopt},
                    RectCase{"shifted", {8, 0, 728, 480}, 720, 480, std::nullopt},
                    RectCase{"shifted_down", {0, 8, 720, 480}, 720, 480, std::nullopt},
                    RectCase{"shorter", {0, 0, 720, 470}, 720, 480, std::nullopt},
                    RectCase{"taller", {0, 0, 720, 490}, 720, 480, std::nullopt},
                    RectCase{"negative_left", {-8, 0, 712, 480}, 720, 480, std::nullopt}),
    [](const testing::TestParamInfo<RectCase>& info) { return std::string(info.param.name); });

// --- input/output pairs ---------------------------------------------------

struct PairCase {
    const char* name;
    TestType input;
    TestType output;
    TransformDecision decision;
};
void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckTransform : public testing::TestWithParam<PairCase> {};

TEST_P(CheckTransform, Decides) {
    const PairCase& c = GetParam();
    EXPECT_EQ(check_transform(c.input.view(), c.output.view()).decision, c.decision);
}

TestType with_source(TestType t, Rect r) {
    return t.source(r), t;
}
TestType with_target(TestType t, Rect r) {
    return t.target(r), t;
}
TestType with_bits(TestType t, uint16_t b) {
    return t.bits(b), t;
}

constexpr TransformDecision kAccepted = TransformDecision::accepted;
constexpr TransformDecision kRefused = TransformDecision::refused;
constexpr TransformDecision kNoHeader = TransformDecision::no_bitmap_header;

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckTransform,
    testing::Values(
        PairCase{"same_size", yv12(720, 480), yuy2(720, 480), kAccepted},
        PairCase{"wider_stride_target_720", yv12(720, 480),
                 with_target(yuy2(768, 480), {0, 0, 720, 480}), kAccepted},
        PairCase{"wider_stride_no_target", yv12(720, 480), yuy2(768, 480), kRefused},
        PairCase{"target_shifted", yv12(720, 480), with_target(yuy2(768, 480), {8, 0, 728, 480}),
                 kRefused},
        PairCase{"target_beyond_width", yv12(720, 480),
                 with_target(yuy2(768, 480), {0, 0, 800, 480}), kRefused},
        PairCase{"target_narrower", yv12(720, 480), with_target(yuy2(768, 480), {0, 0, 704, 480}),
                 kRefused},
        PairCase{"both_narrowed_704", with_source(yv12(720, 480), {0, 0, 704, 480}),
                 with_target(yuy2(720, 480), {0, 0, 704, 480}), kAccepted},
        PairCase{"output_bottom_up", yv12(720, 480), yuy2(720, -480), kAccepted},
        PairCase{"output_taller", yv12(720, 480), yuy2(720, 576), kRefused},
        PairCase{"videoinfo2_both", yv12(720, 480, kFormatVideoInfo2),
                 yuy2(720, 480, kFormatVideoInfo2), kAccepted},
        PairCase{"videoinfo_into_videoinfo2", yv12(720, 480), yuy2(720, 480, kFormatVideoInfo2),
                 kAccepted},
        PairCase{"odd_721x3_into_722", yv12(721, 3), yuy2(722, 3), kRefused},
        PairCase{"odd_721x3_into_722_target", yv12(721, 3),
                 with_target(yuy2(722, 3), {0, 0, 721, 3}), kAccepted},
        PairCase{"input_without_header",
                 video_type(kFormatVideoInfo, kMediaSubtypeYV12, 720, 480, 87), yuy2(720, 480),
                 kNoHeader},
        PairCase{"output_without_header", yv12(720, 480),
                 video_type(kFormatVideoInfo2, kMediaSubtypeYUY2, 720, 480, 111), kNoHeader},
        // What the output buffers are sized from and labelled as must be what
        // the kernels write.
        PairCase{"output_subtype_yv12", yv12(720, 480),
                 with_subtype(yuy2(720, 480), kMediaSubtypeYV12), kRefused},
        PairCase{"output_8_bits", yv12(720, 480), with_bits(yuy2(720, 480), 8), kRefused},
        PairCase{"output_not_video", yv12(720, 480), with_major(yuy2(720, 480), kFormatVideoInfo),
                 kRefused},
        // The kernels convert the whole input row; a narrowing source
        // rectangle does not make a narrower output row enough.
        PairCase{"output_row_narrower_than_input", with_source(yv12(720, 480), {0, 0, 704, 480}),
                 yuy2(704, 480), kRefused},
        // Hostile sizes.
        PairCase{"input_height_int_min", yv12(720, INT_MIN), yuy2(720, INT_MIN), kRefused},
        PairCase{"output_height_int_min", yv12(720, 480), yuy2(720, INT_MIN), kRefused},
        PairCase{"negative_widths", yv12(-720, 480), yuy2(-720, 480), kRefused},
        PairCase{"input_width_int_min", yv12(INT_MIN, 480),
                 with_target(yuy2(720, 480), {0, 0, 0, 0}), kRefused},
        PairCase{"frame_beyond_32_bit_extents", yv12(65536, 32768), yuy2(65536, 32768), kRefused},
        PairCase{"output_beyond_32_bit_extents", yv12(32768, 32768), yuy2(32768, 32768), kRefused},
        PairCase{"output_just_within_32_bit_extents", yv12(32768, 32767), yuy2(32768, 32767),
                 kAccepted},
        PairCase{"zero_sized", yv12(0, 0), yuy2(0, 0), kAccepted},
        // Every input subtype into either output subtype; no other output.
        PairCase{"i420_into_yuy2", of(kMediaSubtypeI420, 720, 480), yuy2(720, 480), kAccepted},
        PairCase{"nv12_into_uyvy", of(kMediaSubtypeNV12, 720, 480),
                 of(kMediaSubtypeUYVY, 720, 480, kFormatVideoInfo2), kAccepted},
        PairCase{"odd_i420_into_uyvy", of(kMediaSubtypeIYUV, 721, 3),
                 with_target(of(kMediaSubtypeUYVY, 722, 3), {0, 0, 721, 3}), kAccepted},
        PairCase{"output_yvyu", yv12(720, 480),
                 with_subtype(yuy2(720, 480), fourcc_guid(0x55595659)), kRefused},
        PairCase{"output_uyvy_8_bits", yv12(720, 480),
                 with_bits(of(kMediaSubtypeUYVY, 720, 480), 8), kRefused}),
    [](const testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

// The pair's layouts come with its geometry, for the conversion to read and
// write the frames by.
TEST(CheckTransformGeometry, AcceptedPairGivesItsLayouts) {
    const TransformCheck c =
        check_transform(of(kMediaSubtypeNV12, 64, 32).view(), of(kMediaSubtypeUYVY, 64, 32).view());
    ASSERT_EQ(c.decision, kAccepted);
    EXPECT_EQ(c.source, SourceLayout::nv12);
    EXPECT_EQ(c.dest, DestLayout::uyvy);
    const TransformCheck d =
        check_transform(of(kMediaSubtypeIYUV, 64, 32).view(), yuy2(64, 32).view());
    EXPECT_EQ(d.source, SourceLayout::i420);
    EXPECT_EQ(d.dest, DestLayout::yuy2);
}

TEST(CheckTransformGeometry, AcceptedPairGivesStridesHeightsAndEffectiveWidths) {
    const TransformCheck c = check_transform(yv12(720, 480).view(),
                                             with_target(yuy2(768, -480), {0, 0, 720, 480}).view());
    ASSERT_EQ(c.decision, kAccepted);
    EXPECT_EQ(c.geometry.in_width, 720);
    EXPECT_EQ(c.geometry.out_width, 768);
    EXPECT_EQ(c.geometry.in_height, 480);
    EXPECT_EQ(c.geometry.out_height, 480);
    EXPECT_EQ(c.geometry.in_effective_width, 720);
    EXPECT_EQ(c.geometry.out_effective_width, 720);
}

TEST(CheckTransformGeometry, NarrowedPairKeepsFullStrides) {
    const TransformCheck c =
        check_transform(with_source(yv12(720, -480, kFormatVideoInfo2), {0, 0, 704, 480}).view(),
                        with_target(yuy2(720, 480), {0, 0, 704, 480}).view());
    ASSERT_EQ(c.decision, kAccepted);
    EXPECT_EQ(c.geometry.in_width, 720);
    EXPECT_EQ(c.geometry.out_width, 720);
    EXPECT_EQ(c.geometry.in_height, 480);
    EXPECT_EQ(c.geometry.in_effective_width, 704);
    EXPECT_EQ(c.geometry.out_effective_width, 704);
}

// --- the proposed output --------------------------------------------------

struct ProposalCase {
    const char* name;
    int32_t width, height;
    ProposalResult result;
    int32_t out_width;
    uint32_t size_image;
};
void PrintTo(const ProposalCase& c, std::ostream* os) {
    *os << c.name;
}

class ProposeOutput : public testing::TestWithParam<ProposalCase> {};

TEST_P(ProposeOutput, WidensByWidthAnd3) {
    const ProposalCase& c = GetParam();
    for (const Guid& ft : {kFormatVideoInfo, kFormatVideoInfo2}) {
        ProposedOutput p;
        ASSERT_EQ(propose_output(yv12(c.width, c.height, ft).view(), &p), c.result);
        if (c.result != ProposalResult::ok) continue;
        EXPECT_EQ(p.width, c.out_width);
        EXPECT_EQ(p.size_image, c.size_image);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProposeOutput,
    testing::Values(ProposalCase{"w720x480", 720, 480, ProposalResult::ok, 720, 691200},
                    ProposalCase{"w722_adds_2", 722, 480, ProposalResult::ok, 724, 724 * 480 * 2},
                    ProposalCase{"w721_to_722", 721, 480, ProposalResult::ok, 722, 722 * 480 * 2},
                    ProposalCase{"w723_to_726", 723, 480, ProposalResult::ok, 726, 726 * 480 * 2},
                    ProposalCase{"bottom_up_height", 720, -480, ProposalResult::ok, 720, 691200},
                    ProposalCase{"w1", 1, 1, ProposalResult::ok, 2, 4},
                    ProposalCase{"zero", 0, 0, ProposalResult::ok, 0, 0},
                    ProposalCase{"widest_that_fits", INT_MAX - 3, 1, ProposalResult::ok,
                                 INT_MAX - 3, uint32_t(INT_MAX - 3) * 2u},
                    ProposalCase{"widened_past_int32", INT_MAX, 1, ProposalResult::bad_size, 0, 0},
                    ProposalCase{"image_past_uint32", 65536, 32768, ProposalResult::bad_size, 0, 0},
                    ProposalCase{"height_int_min", 720, INT_MIN, ProposalResult::bad_size, 0, 0},
                    ProposalCase{"negative_width", -720, 480, ProposalResult::bad_size, 0, 0},
                    ProposalCase{"width_int_min", INT_MIN, 480, ProposalResult::bad_size, 0, 0}),
    [](const testing::TestParamInfo<ProposalCase>& info) { return std::string(info.param.name); });

TEST(ProposeOutput, WithoutHeaderIsRefused) {
    ProposedOutput p;
    EXPECT_EQ(
        propose_output(video_type(kFormatVideoInfo, kMediaSubtypeYV12, 720, 480, 87).view(), &p),
        ProposalResult::no_bitmap_header);
}

// Fills a type's format block with distinct non-zero bytes (so that an
// unwanted write shows), then the given header fields and rectangles.
TestType patterned(int32_t w, int32_t h, const Guid& ft, Rect source, Rect target = {}) {
    TestType t = yv12(w, h, ft);
    for (std::size_t i = 0; i < t.format.size(); ++i) t.format[i] = uint8_t(i * 7 + 1);
    t.width(w).height(h).bits(12).compression(kFourccYV12).source(source).target(target);
    return t;
}

TEST(ApplyProposal, MultipleOf4ChangesOnlyWidthSizeCompressionAndBitCount) {
    for (const Guid& ft : {kFormatVideoInfo, kFormatVideoInfo2}) {
        const TestType in = patterned(720, -480, ft, {0, 0, 0, 0}, {0, 0, 0, 0});
        ProposedOutput p;
        ASSERT_EQ(propose_output(in.view(), &p), ProposalResult::ok);
        EXPECT_FALSE(p.set_target);
        TestType out = in;
        apply_proposal(out.format.data(), out.header(), p);

        const std::optional<VideoFormat> f = read_video_format(out.view());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->bitmap.width, 720);
        EXPECT_EQ(f->bitmap.height, -480);
        EXPECT_EQ(f->bitmap.bit_count, 16);
        EXPECT_EQ(f->bitmap.compression, kFourccYUY2);
        EXPECT_EQ(f->bitmap.size_image, 691200u);
        const std::size_t h = out.header();
        for (std::size_t i = 0; i < out.format.size(); ++i) {
            const bool changed_field =
                (i >= h + kBiWidthOffset && i < h + kBiWidthOffset + 4) ||
                (i >= h + kBiBitCountOffset && i < h + kBiSizeImageOffset + 4);
            if (!changed_field) {
                EXPECT_EQ(out.format[i], in.format[i]) << "byte " << i;
            }
        }
    }
}

TEST(ApplyProposal, WidenedRowGetsTargetRectangleOfThePicture) {
    struct Case {
        int32_t w, h;
        Rect source;
        Rect target;
    };
    const Case cases[] = {
        {721, -480, {0, 0, 0, 0}, {0, 0, 721, 480}},
        {722, 480, {0, 0, 722, 480}, {0, 0, 722, 480}},
        {723, 3, {0, 0, 701, 3}, {0, 0, 701, 3}},
        // A multiple of 4 narrowed by its source rectangle.
        {720, 480, {0, 0, 704, 480}, {0, 0, 704, 480}},
    };
    for (const Guid& ft : {kFormatVideoInfo, kFormatVideoInfo2}) {
        for (const Case& c : cases) {
            const TestType in = patterned(c.w, c.h, ft, c.source);
            ProposedOutput p;
            ASSERT_EQ(propose_output(in.view(), &p), ProposalResult::ok);
            TestType out = in;
            apply_proposal(out.format.data(), out.header(), p);
            const std::optional<VideoFormat> f = read_video_format(out.view());
            ASSERT_TRUE(f);
            EXPECT_EQ(f->target, c.target) << c.w;
            EXPECT_EQ(f->source, c.source) << c.w;
            for (std::size_t i = 32; i < out.header(); ++i) {
                EXPECT_EQ(out.format[i], in.format[i]) << "byte " << i;
            }
        }
    }
}

TEST(ApplyProposal, RefusedSourceRectangleLeavesTargetAlone) {
    const TestType in = patterned(722, 480, kFormatVideoInfo, {8, 0, 700, 480});
    ProposedOutput p;
    ASSERT_EQ(propose_output(in.view(), &p), ProposalResult::ok);
    EXPECT_FALSE(p.set_target);
}

// The filter's own proposal must connect: for every small width and both
// layouts, with and without a narrowing source rectangle, the proposed type
// converts from the input it was made from.
TEST(ApplyProposal, ProposalIsAcceptedForItsInput) {
    for (const Guid& ft : {kFormatVideoInfo, kFormatVideoInfo2}) {
        for (int32_t w = 0; w <= 41; ++w) {
            for (const int32_t h : {1, 3, -480}) {
                for (const bool narrowed : {false, true}) {
                    TestType in = yv12(w, h, ft);
                    if (narrowed && w > 1) in.source({0, 0, w - 1, h < 0 ? -h : h});
                    ProposedOutput p;
                    ASSERT_EQ(propose_output(in.view(), &p), ProposalResult::ok);
                    TestType out = in;
                    out.subtype = kMediaSubtypeYUY2;
                    apply_proposal(out.format.data(), out.header(), p);
                    EXPECT_EQ(check_transform(in.view(), out.view()).decision, kAccepted)
                        << "width " << w << " height " << h << " narrowed " << narrowed;
                }
            }
        }
    }
}

// --- output buffer size ---------------------------------------------------

struct DibCase {
    const char* name;
    int32_t width, height;
    uint16_t bits;
    std::optional<int32_t> size;
};
void PrintTo(const DibCase& c, std::ostream* os) {
    *os << c.name;
}

class DibImageSize : public testing::TestWithParam<DibCase> {};

TEST_P(DibImageSize, RowRoundedToWordsTimesHeight) {
    const DibCase& c = GetParam();
    BitmapHeader b;
    b.width = c.width;
    b.height = c.height;
    b.bit_count = c.bits;
    EXPECT_EQ(dib_image_size(b), c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DibImageSize,
    testing::Values(DibCase{"w720x480_16", 720, 480, 16, 691200},
                    DibCase{"w721x480_16", 721, 480, 16, 693120},
                    DibCase{"bottom_up", 720, -480, 16, 691200},
                    DibCase{"w768x480_16", 768, 480, 16, 737280},
                    DibCase{"w721x480_12", 721, 480, 12, 1084 * 480}, DibCase{"w1x1_1", 1, 1, 1, 4},
                    DibCase{"zero_bits", 720, 480, 0, 0}, DibCase{"zero_width", 0, 480, 16, 0},
                    DibCase{"largest_that_fits", 32767, 32767, 16, 65536 * 32767},
                    DibCase{"one_row_more_past_int32", 32767, 32768, 16, std::nullopt},
                    DibCase{"past_int32", 65536, 32768, 16, std::nullopt},
                    DibCase{"widest_16_bit", INT_MAX, 1, 16, std::nullopt},
                    DibCase{"widest_32_bit_bits", INT_MAX, 1, 65535, std::nullopt},
                    DibCase{"height_int_min", 720, INT_MIN, 16, std::nullopt},
                    DibCase{"negative_width", -720, 480, 16, std::nullopt},
                    DibCase{"width_int_min", INT_MIN, 480, 16, std::nullopt}),
    [](const testing::TestParamInfo<DibCase>& info) { return std::string(info.param.name); });

// The input type's interlace flags come with an accepted pair: a
// VIDEOINFOHEADER2's dwInterlaceFlags, nothing from a VIDEOINFOHEADER.
TEST(CheckTransformGeometry, AcceptedPairGivesTheInputsInterlaceFlags) {
    TestType v2 = yv12(64, 32, kFormatVideoInfo2);
    v2.put32(kInterlaceFlagsOffset, 0x85);
    EXPECT_EQ(interlace_flags(v2.view()), 0x85u);
    EXPECT_EQ(check_transform(v2.view(), yuy2(64, 32).view()).interlace_flags, 0x85u);
    EXPECT_EQ(interlace_flags(yv12(64, 32).view()), std::nullopt);
    EXPECT_EQ(check_transform(yv12(64, 32).view(), yuy2(64, 32).view()).interlace_flags,
              std::nullopt);
    EXPECT_EQ(interlace_flags(video_type(kFormatVideoInfo2, kMediaSubtypeYV12, 64, 32, 111).view()),
              std::nullopt)
        << "a block too short for the header";
}

// --- frame addressing -------------------------------------------------------

// Where each plane of a contiguous input frame lies: YV12 as the fixed kernel
// table reads it (chroma planes of (w * h) >> 2 bytes with the stride w >> 1),
// the others as their formats define them (chroma sizes rounded up).
TEST(InputFrame, PlanesStridesAndSizeOfEachLayout) {
    const struct {
        SourceLayout layout;
        int32_t w, h;
        std::ptrdiff_t u, v, chroma_stride;  // offsets from the frame's start
        uint64_t bytes;
    } cases[] = {
        {SourceLayout::yv12, 8, 4, 40, 32, 4, 48}, {SourceLayout::yv12, 7, 5, 43, 35, 3, 51},
        {SourceLayout::i420, 8, 4, 32, 40, 4, 48}, {SourceLayout::i420, 7, 5, 35, 47, 4, 59},
        {SourceLayout::nv12, 8, 4, 32, -1, 8, 48}, {SourceLayout::nv12, 7, 5, 35, -1, 8, 59},
    };
    std::vector<uint8_t> frame(64);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(layout_name(c.layout)) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        FrameGeometry g;
        g.in_width = c.w;
        g.in_height = g.out_height = c.h;
        g.out_width = c.w + 1;
        EXPECT_EQ(input_frame_bytes_of(c.layout, g), c.bytes);
        const SourceView s = input_frame_view(c.layout, frame.data(), g);
        EXPECT_EQ(s.layout, c.layout);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        EXPECT_EQ(s.y, frame.data());
        EXPECT_EQ(s.y_stride, c.w);
        EXPECT_EQ(s.u - frame.data(), c.u);
        EXPECT_EQ(s.u_stride, c.chroma_stride);
        if (c.v >= 0) {
            EXPECT_EQ(s.v - frame.data(), c.v);
            EXPECT_EQ(s.v_stride, c.chroma_stride);
        }
        const DestView d = output_frame_view(DestLayout::uyvy, frame.data(), g);
        EXPECT_EQ(d.layout, DestLayout::uyvy);
        EXPECT_EQ(d.y_stride, 2 * (c.w + 1));
    }
}

}  // namespace
}  // namespace quarv
