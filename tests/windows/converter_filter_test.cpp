// ConverterFilter through its COM interfaces and its overrides, on a live
// instance: interfaces and pages, IConversionSettings ranges and pointers,
// the media-type checks with the platform's own structures, the proposed
// output type, output buffer sizing and the HistoryBuffer, and Transform's
// refusals.
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <ocidl.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "dshow/media_type.h"
#include "engine/method_table.h"
#include "filter_test_support.h"
#include "settings/class_ids.h"
#include "streaming_support.h"

namespace quarv::test {
namespace {

// --- interfaces ----------------------------------------------------------

class ConverterInterfaces : public FilterTest {};

TEST_F(ConverterInterfaces, SettingsAndPagesInterfacesShareTheFiltersIdentity) {
    FilterHandle f;
    ComPtr<ISpecifyPropertyPages> pages;
    ComPtr<IConversionSettings> settings;
    ASSERT_EQ(f.base()->QueryInterface(IID_ISpecifyPropertyPages, pages.put_void()), S_OK);
    ASSERT_EQ(pages->QueryInterface(IID_IConversionSettings, settings.put_void()), S_OK);
    ComPtr<IUnknown> a, b;
    ASSERT_EQ(settings->QueryInterface(IID_IUnknown, a.put_void()), S_OK);
    ASSERT_EQ(f.base()->QueryInterface(IID_IUnknown, b.put_void()), S_OK);
    EXPECT_EQ(a.get(), b.get());
    ComPtr<IBaseFilter> back;
    EXPECT_EQ(settings->QueryInterface(IID_IBaseFilter, back.put_void()), S_OK);
    ComPtr<IUnknown> none;
    EXPECT_EQ(f.base()->QueryInterface(IID_IClassFactory, none.put_void()), E_NOINTERFACE);
    EXPECT_EQ(f.filter()->NonDelegatingQueryInterface(IID_IConversionSettings, nullptr), E_POINTER);
}

TEST_F(ConverterInterfaces, AggregatedFilterForwardsToItsOwner) {
    // A minimal outer object that counts what reaches it.
    struct Outer : IUnknown {
        LONG calls = 0;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
            ++calls;
            *out = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return ++calls, 2; }
        ULONG STDMETHODCALLTYPE Release() override { return ++calls, 1; }
    } outer;
    HRESULT hr = S_OK;
    dshow::CUnknown* inner = ConverterFilter::CreateInstance(&outer, &hr);
    ASSERT_NE(inner, nullptr);
    inner->NonDelegatingAddRef();
    IConversionSettings* settings = nullptr;
    ASSERT_EQ(inner->NonDelegatingQueryInterface(IID_IConversionSettings,
                                                 reinterpret_cast<void**>(&settings)),
              S_OK);
    const LONG before = outer.calls;  // the QueryInterface's AddRef went to the owner
    settings->AddRef();
    settings->Release();
    void* any = nullptr;
    settings->QueryInterface(IID_IBaseFilter, &any);
    EXPECT_EQ(outer.calls, before + 3);
    settings->Release();
    inner->NonDelegatingRelease();
}

TEST_F(ConverterInterfaces, GetPagesNamesThePropertyPage) {
    FilterHandle f;
    CAUUID pages = {};
    ASSERT_EQ(f.filter()->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    ASSERT_NE(pages.pElems, nullptr);
    EXPECT_TRUE(IsEqualGUID(pages.pElems[0], CLSID_ConverterPropertyPage));
    CoTaskMemFree(pages.pElems);
    EXPECT_EQ(f.filter()->GetPages(nullptr), E_POINTER);
}

LPVOID WINAPI failing_task_alloc(SIZE_T) {
    return nullptr;
}
LPVOID WINAPI failing_page_alloc(LPVOID, SIZE_T, DWORD, DWORD) {
    return nullptr;
}

TEST_F(ConverterInterfaces, GetPagesWithoutMemoryHandsOutNoArray) {
    FilterHandle f;
    const ConverterFilterPlatform saved = converter_filter_platform();
    converter_filter_platform().task_mem_alloc = failing_task_alloc;
    CAUUID pages = {};
    pages.pElems = reinterpret_cast<GUID*>(1);
    EXPECT_EQ(f.filter()->GetPages(&pages), E_OUTOFMEMORY);
    converter_filter_platform() = saved;
    EXPECT_EQ(pages.pElems, nullptr);
}

// --- IConversionSettings -------------------------------------------------

enum class Field { method, field_threshold, frame_threshold, display_mode, auto_method };
HRESULT set(IConversionSettings2* s, Field f, uint32_t v) {
    switch (f) {
        case Field::method:
            return s->SetMethod(v);
        case Field::field_threshold:
            return s->SetFieldThreshold(v);
        case Field::frame_threshold:
            return s->SetFrameThreshold(v);
        case Field::display_mode:
            return s->SetDisplayMode(v);
        case Field::auto_method:
            break;
    }
    return s->SetAutoMethod(v);
}
HRESULT get(IConversionSettings2* s, Field f, uint32_t* v) {
    switch (f) {
        case Field::method:
            return s->GetMethod(v);
        case Field::field_threshold:
            return s->GetFieldThreshold(v);
        case Field::frame_threshold:
            return s->GetFrameThreshold(v);
        case Field::display_mode:
            return s->GetDisplayMode(v);
        case Field::auto_method:
            break;
    }
    return s->GetAutoMethod(v);
}

struct SetterCase {
    const char* name;
    Field field;
    uint32_t value;
    HRESULT result;
};
void PrintTo(const SetterCase& c, std::ostream* os) {
    *os << c.name;
}

class ConversionSettingsSetter : public FilterTest,
                                 public testing::WithParamInterface<SetterCase> {};

TEST_P(ConversionSettingsSetter, ChecksRangeAndKeepsValueOnRefusal) {
    const SetterCase& c = GetParam();
    FilterHandle f;
    // A known valid value first, in range for every field.
    const uint32_t before = c.field == Field::auto_method ? 1 : 2;
    ASSERT_EQ(set(f.filter(), c.field, before), S_OK);
    EXPECT_EQ(set(f.filter(), c.field, c.value), c.result);
    uint32_t now = 99;
    ASSERT_EQ(get(f.filter(), c.field, &now), S_OK);
    EXPECT_EQ(now, c.result == S_OK ? c.value : before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionSettingsSetter,
    testing::Values(
        SetterCase{"method_last", Field::method, uint32_t(kMethodCount - 1), S_OK},
        SetterCase{"method_past_last", Field::method, uint32_t(kMethodCount), E_INVALIDARG},
        SetterCase{"method_0", Field::method, 0, S_OK},
        SetterCase{"method_top_bit", Field::method, 0x80000000u, E_INVALIDARG},
        SetterCase{"field_255", Field::field_threshold, 255, S_OK},
        SetterCase{"field_256", Field::field_threshold, 256, E_INVALIDARG},
        SetterCase{"field_0", Field::field_threshold, 0, S_OK},
        SetterCase{"field_minus_one", Field::field_threshold, 0xFFFFFFFFu, E_INVALIDARG},
        SetterCase{"frame_255", Field::frame_threshold, 255, S_OK},
        SetterCase{"frame_256", Field::frame_threshold, 256, E_INVALIDARG},
        SetterCase{"frame_top_bit", Field::frame_threshold, 0x80000000u, E_INVALIDARG},
        SetterCase{"display_3", Field::display_mode, 3, S_OK},
        SetterCase{"display_4", Field::display_mode, 4, E_INVALIDARG},
        SetterCase{"display_top_bit", Field::display_mode, 0x80000003u, E_INVALIDARG},
        SetterCase{"auto_0", Field::auto_method, 0, S_OK},
        SetterCase{"auto_1", Field::auto_method, 1, S_OK},
        SetterCase{"auto_2", Field::auto_method, 2, E_INVALIDARG},
        SetterCase{"auto_top_bit", Field::auto_method, 0x80000001u, E_INVALIDARG}),
    [](const testing::TestParamInfo<SetterCase>& info) { return std::string(info.param.name); });

TEST_F(ConverterInterfaces, EveryGetterRefusesNullPointer) {
    FilterHandle f;
    for (Field field : {Field::method, Field::field_threshold, Field::frame_threshold,
                        Field::display_mode, Field::auto_method})
        EXPECT_EQ(get(f.filter(), field, nullptr), E_POINTER);
    EXPECT_EQ(f.filter()->GetMethodInUse(nullptr), E_POINTER);
}

// IConversionSettings stays as it was, identifier and all; its successor is
// the same interface with three more methods, found under either identifier.
TEST_F(ConverterInterfaces, ConversionSettings2ExtendsTheUnchangedInterface) {
    const IID v1 = {0xbdba4d4d, 0xbd6d, 0x4363, {0x8d, 0xa7, 0x09, 0x0d, 0x86, 0x0c, 0x5e, 0x12}};
    EXPECT_TRUE(IsEqualIID(IID_IConversionSettings, v1));
    EXPECT_FALSE(IsEqualIID(IID_IConversionSettings2, v1));
    FilterHandle f;
    ComPtr<IConversionSettings> s1;
    ComPtr<IConversionSettings2> s2;
    ASSERT_EQ(f.base()->QueryInterface(IID_IConversionSettings, s1.put_void()), S_OK);
    ASSERT_EQ(s1->QueryInterface(IID_IConversionSettings2, s2.put_void()), S_OK);
    EXPECT_EQ(static_cast<IConversionSettings*>(s2.get()), s1.get());
    uint32_t on = 99;
    EXPECT_EQ(s2->GetAutoMethod(&on), S_OK);
    EXPECT_EQ(on, 0u) << "a fresh filter with nothing stored converts by its method";
}

// Callers reach the methods by position: the slot order is part of the
// interface. A client that knows only the table sees the same results.
TEST_F(ConverterInterfaces, MethodsSitInTheirSlots) {
    FilterHandle f;
    using Getter = HRESULT(STDMETHODCALLTYPE*)(IConversionSettings*, uint32_t*);
    using Setter = HRESULT(STDMETHODCALLTYPE*)(IConversionSettings*, uint32_t);
    IConversionSettings* s = f.settings();
    void** vtable = *reinterpret_cast<void***>(s);
    EXPECT_EQ(reinterpret_cast<Setter>(vtable[4])(s, 7), S_OK);   // SetMethod
    EXPECT_EQ(reinterpret_cast<Setter>(vtable[5])(s, 10), S_OK);  // SetFieldThreshold
    EXPECT_EQ(reinterpret_cast<Setter>(vtable[7])(s, 20), S_OK);  // SetFrameThreshold
    EXPECT_EQ(reinterpret_cast<Setter>(vtable[9])(s, 2), S_OK);   // SetDisplayMode
    uint32_t v[4] = {};
    EXPECT_EQ(reinterpret_cast<Getter>(vtable[3])(s, &v[0]), S_OK);   // GetMethod
    EXPECT_EQ(reinterpret_cast<Getter>(vtable[6])(s, &v[1]), S_OK);   // GetFieldThreshold
    EXPECT_EQ(reinterpret_cast<Getter>(vtable[8])(s, &v[2]), S_OK);   // GetFrameThreshold
    EXPECT_EQ(reinterpret_cast<Getter>(vtable[10])(s, &v[3]), S_OK);  // GetDisplayMode
    EXPECT_EQ(v[0], 7u);
    EXPECT_EQ(v[1], 10u);
    EXPECT_EQ(v[2], 20u);
    EXPECT_EQ(v[3], 2u);
    // IConversionSettings2's three after the eight.
    EXPECT_EQ(reinterpret_cast<Setter>(vtable[12])(s, 1), S_OK);  // SetAutoMethod
    uint32_t on = 0, in_use = 99;
    EXPECT_EQ(reinterpret_cast<Getter>(vtable[11])(s, &on), S_OK);      // GetAutoMethod
    EXPECT_EQ(reinterpret_cast<Getter>(vtable[13])(s, &in_use), S_OK);  // GetMethodInUse
    EXPECT_EQ(on, 1u);
    EXPECT_EQ(in_use, auto_method(FrameKind::unknown)) << "auto, before any type";
}

// --- media type checks ---------------------------------------------------

// A type with the platform's structures; block_size trims the format block.
struct TypeSpec {
    VideoType video;
    ULONG block_size = 0;   // 0: the structure's size
    DWORD compression = 0;  // 0: as the subtype says
};

class OwnedType {
  public:
    explicit OwnedType(const TypeSpec& want) : type_(make_video_type(want.video)) {
        if (want.block_size) type_.cbFormat = want.block_size;
        if (want.compression) header()->biCompression = want.compression;
    }
    ~OwnedType() { dshow::FreeMediaType(type_); }
    OwnedType(const OwnedType&) = delete;
    OwnedType& operator=(const OwnedType&) = delete;
    AM_MEDIA_TYPE* get() { return &type_; }
    BITMAPINFOHEADER* header() {
        return IsEqualGUID(type_.formattype, FORMAT_VideoInfo2)
                   ? &reinterpret_cast<VIDEOINFOHEADER2*>(type_.pbFormat)->bmiHeader
                   : &reinterpret_cast<VIDEOINFOHEADER*>(type_.pbFormat)->bmiHeader;
    }

  private:
    AM_MEDIA_TYPE type_;
};

struct InputCase {
    const char* name;
    TypeSpec type;
    HRESULT result;
};
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckInputType : public FilterTest, public testing::WithParamInterface<InputCase> {};

TEST_P(CheckInputType, AcceptsVideoYV12WithUsableHeader) {
    FilterHandle f;
    OwnedType type(GetParam().type);
    EXPECT_EQ(f.filter()->CheckInputType(type.get()), GetParam().result);
}

constexpr DWORD kYUY2 = 0x32595559;

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckInputType,
    testing::Values(
        InputCase{"videoinfo_88", {{false, false, 720, 480}}, S_OK},
        InputCase{"videoinfo_87", {{false, false, 720, 480}, 87}, VFW_E_TYPE_NOT_ACCEPTED},
        InputCase{"videoinfo2_112", {{true, false, 720, 480}}, S_OK},
        InputCase{"videoinfo2_111", {{true, false, 720, 480}, 111}, VFW_E_TYPE_NOT_ACCEPTED},
        InputCase{
            "compression_yuy2", {{false, false, 720, 480}, 0, kYUY2}, VFW_E_TYPE_NOT_ACCEPTED},
        InputCase{"subtype_yuy2", {{false, true, 720, 480}}, VFW_E_TYPE_NOT_ACCEPTED},
        InputCase{"odd_721x3", {{false, false, 721, 3}}, S_OK}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

struct PairCase {
    const char* name;
    TypeSpec in;
    TypeSpec out;
    HRESULT result;
};
void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckTransform : public FilterTest, public testing::WithParamInterface<PairCase> {};

TEST_P(CheckTransform, DecidesWithoutTouchingTheGeometryInForce) {
    FilterHandle f;
    OwnedType in(GetParam().in), out(GetParam().out);
    EXPECT_EQ(f.filter()->CheckTransform(in.get(), out.get()), GetParam().result);
    const FrameGeometry g = f.filter()->geometry();
    EXPECT_EQ(g.in_width, 0) << "a check alone records nothing";
    EXPECT_EQ(g.out_width, 0);
}

VideoType yuy2_out(int32_t w, int32_t h, RECT target = {}) {
    VideoType t{false, true, w, h};
    t.target = target;
    return t;
}
VideoType yv12_in(int32_t w, int32_t h, RECT source = {}) {
    VideoType t{false, false, w, h};
    t.source = source;
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckTransform,
    testing::Values(
        PairCase{"stride_768_target_720",
                 {yv12_in(720, 480)},
                 {yuy2_out(768, 480, {0, 0, 720, 480})},
                 S_OK},
        PairCase{"target_shifted",
                 {yv12_in(720, 480)},
                 {yuy2_out(768, 480, {8, 0, 728, 480})},
                 VFW_E_INVALIDMEDIATYPE},
        PairCase{"target_beyond",
                 {yv12_in(720, 480)},
                 {yuy2_out(768, 480, {0, 0, 800, 480})},
                 VFW_E_INVALIDMEDIATYPE},
        PairCase{"target_704",
                 {yv12_in(720, 480)},
                 {yuy2_out(768, 480, {0, 0, 704, 480})},
                 VFW_E_INVALIDMEDIATYPE},
        PairCase{"both_704",
                 {yv12_in(720, 480, {0, 0, 704, 480})},
                 {yuy2_out(720, 480, {0, 0, 704, 480})},
                 S_OK},
        PairCase{"bottom_up_output", {yv12_in(720, 480)}, {yuy2_out(720, -480)}, S_OK},
        PairCase{
            "taller_output", {yv12_in(720, 480)}, {yuy2_out(720, 576)}, VFW_E_INVALIDMEDIATYPE},
        PairCase{"videoinfo2_pair", {{true, false, 720, 480}}, {{true, true, 720, 480}}, S_OK},
        PairCase{
            "input_without_header", {yv12_in(720, 480), 87}, {yuy2_out(720, 480)}, E_UNEXPECTED},
        PairCase{"output_without_header",
                 {yv12_in(720, 480)},
                 {{true, true, 720, 480}, 111},
                 E_UNEXPECTED},
        PairCase{"output_yv12", {yv12_in(720, 480)}, {yv12_in(720, 480)}, VFW_E_INVALIDMEDIATYPE},
        PairCase{"height_int_min",
                 {yv12_in(720, INT_MIN)},
                 {yuy2_out(720, INT_MIN)},
                 VFW_E_INVALIDMEDIATYPE}),
    [](const testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

// --- proposal, buffers, Transform on a connected filter -------------------

class ConnectedFilter : public FilterTest {
  protected:
    void SetUp() override {
        FilterTest::SetUp();
        f_ = std::make_unique<FilterHandle>();
    }
    // Source -> converter (-> sink with output, or the proposal, when connect_output).
    void Connect(const VideoType& input, bool connect_output = false,
                 const VideoType* output = nullptr) {
        AM_MEDIA_TYPE in = make_video_type(input);
        source_ = ComPtr<TestSource>::attach(TestSource::Create(in, long(in.lSampleSize)));
        dshow::FreeMediaType(in);
        ASSERT_EQ(source_->pin()->Connect(f_->filter()->input_pin(), nullptr), S_OK);
        if (!connect_output) return;
        sink_ = ComPtr<TestSink>::attach(TestSink::Create());
        if (output) {
            AM_MEDIA_TYPE out = make_video_type(*output);
            ASSERT_EQ(f_->filter()->output_pin()->Connect(sink_->pin(), &out), S_OK);
            dshow::FreeMediaType(out);
        } else {
            ASSERT_EQ(f_->filter()->output_pin()->Connect(sink_->pin(), nullptr), S_OK);
        }
    }
    void TearDown() override {
        if (sink_) {
            f_->filter()->output_pin()->Disconnect();
            sink_->pin()->Disconnect();
        }
        if (source_) {
            source_->pin()->Disconnect();
            f_->filter()->input_pin()->Disconnect();
        }
        sink_.reset();
        source_.reset();
        f_.reset();
        FilterTest::TearDown();
    }
    // Made after the fixture's set-up, so that its settings go to the test's key.
    std::unique_ptr<FilterHandle> f_;
    ComPtr<TestSource> source_;
    ComPtr<TestSink> sink_;
};

TEST_F(ConnectedFilter, ProposalFor720x480) {
    Connect(VideoType{false, false, 720, -480});
    dshow::CMediaType mt;
    ASSERT_EQ(f_->filter()->GetMediaType(0, &mt), S_OK);
    EXPECT_TRUE(IsEqualGUID(mt.majortype, MEDIATYPE_Video));
    EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_YUY2));
    EXPECT_TRUE(IsEqualGUID(mt.formattype, FORMAT_VideoInfo));
    ASSERT_EQ(mt.cbFormat, sizeof(VIDEOINFOHEADER));
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    EXPECT_EQ(vih->bmiHeader.biWidth, 720);
    EXPECT_EQ(vih->bmiHeader.biHeight, -480);
    EXPECT_EQ(vih->bmiHeader.biBitCount, 16);
    EXPECT_EQ(vih->bmiHeader.biCompression, kYUY2);
    EXPECT_EQ(vih->bmiHeader.biSizeImage, 691200u);
    EXPECT_EQ(vih->bmiHeader.biPlanes, 1);
    EXPECT_EQ(vih->AvgTimePerFrame, 400000);
    EXPECT_EQ(mt.lSampleSize, ULONG(720 * 480 * 3 / 2)) << "the input's, unchanged";
    // The second proposal differs only in its subtype and FOURCC.
    dshow::CMediaType uyvy;
    ASSERT_EQ(f_->filter()->GetMediaType(1, &uyvy), S_OK);
    EXPECT_TRUE(IsEqualGUID(uyvy.subtype, MEDIASUBTYPE_UYVY));
    ASSERT_EQ(uyvy.cbFormat, mt.cbFormat);
    auto* uyvy_vih = reinterpret_cast<VIDEOINFOHEADER*>(uyvy.pbFormat);
    EXPECT_EQ(uyvy_vih->bmiHeader.biCompression, MAKEFOURCC('U', 'Y', 'V', 'Y'));
    uyvy_vih->bmiHeader.biCompression = kYUY2;
    EXPECT_EQ(std::memcmp(uyvy.pbFormat, mt.pbFormat, mt.cbFormat), 0);
    dshow::CMediaType none;
    EXPECT_EQ(f_->filter()->GetMediaType(2, &none), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(f_->filter()->GetMediaType(-1, &none), E_INVALIDARG);
}

// QueryAccept, on both pins of a connected filter, takes every subtype pair
// the filter converts and nothing else.
TEST_F(ConnectedFilter, QueryAcceptTakesEverySubtypeItConverts) {
    Connect(VideoType{false, false, 64, 32}, true);
    const struct {
        uint32_t fourcc;
        bool output;
        HRESULT result;
    } cases[] = {
        {kFourccUYVY, true, S_OK},    {0x32595559, true, S_OK},  // YUY2
        {0x55595659, true, S_FALSE},                             // YVYU
        {kFourccNV12, false, S_OK},   {kFourccI420, false, S_OK},
        {kFourccIYUV, false, S_OK},   {0x32315659, false, S_OK},  // YV12
        {0x3132564E, false, S_FALSE},                             // NV21
    };
    for (const auto& c : cases) {
        VideoType t{false, c.output, 64, 32};
        t.fourcc = c.fourcc;
        AM_MEDIA_TYPE mt = make_video_type(t);
        IPin* pin = c.output ? static_cast<IPin*>(f_->filter()->output_pin())
                             : static_cast<IPin*>(f_->filter()->input_pin());
        EXPECT_EQ(pin->QueryAccept(&mt), c.result) << std::hex << c.fourcc;
        dshow::FreeMediaType(mt);
    }
}

struct WidthCase {
    int32_t in, out;
};
void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.in;
}

class ProposalWidth : public ConnectedFilter, public testing::WithParamInterface<WidthCase> {};

TEST_P(ProposalWidth, WidensOddWidthsAndConnects) {
    const WidthCase c = GetParam();
    Connect(VideoType{true, false, c.in, 480}, true);
    dshow::CMediaType mt;
    ASSERT_EQ(f_->filter()->GetMediaType(0, &mt), S_OK);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
    EXPECT_EQ(vih->bmiHeader.biWidth, c.out);
    EXPECT_EQ(vih->bmiHeader.biSizeImage, DWORD(c.out * 480 * 2));
    EXPECT_EQ(vih->dwInterlaceFlags, DWORD(AMINTERLACE_IsInterlaced));
    EXPECT_EQ(vih->dwPictAspectRatioX, 4u);
    if (c.out != c.in) {
        EXPECT_EQ(vih->rcTarget.right, c.in) << "the picture's width within the wider row";
    }
    EXPECT_TRUE(f_->filter()->output_pin()->IsConnected()) << "the filter's own proposal connects";
    EXPECT_EQ(f_->filter()->geometry().out_width, c.out);
    EXPECT_EQ(f_->filter()->geometry().in_width, c.in);
}

INSTANTIATE_TEST_SUITE_P(Widths, ProposalWidth,
                         testing::Values(WidthCase{720, 720}, WidthCase{722, 724},
                                         WidthCase{721, 722}, WidthCase{723, 726}),
                         [](const testing::TestParamInfo<WidthCase>& info) {
                             return "w" + std::to_string(info.param.in);
                         });

TEST_F(ConnectedFilter, ProposalNeedsConnectedInput) {
    dshow::CMediaType mt;
    EXPECT_EQ(f_->filter()->GetMediaType(0, &mt), VFW_E_NOT_CONNECTED);
}

TEST_F(ConnectedFilter, BufferSizeFromTheOutputTypeAndAZeroedHistory) {
    Connect(VideoType{false, false, 720, 480}, true);
    // At connection, through the sink's allocator.
    EXPECT_EQ(sink_->allocator()->last_request().cbBuffer, 691200);
    ASSERT_NE(f_->filter()->history(), nullptr);
    ASSERT_EQ(f_->filter()->history_size(), std::size_t(720 * 480 + 16));
    for (std::size_t i = 0; i < f_->filter()->history_size(); ++i)
        ASSERT_EQ(f_->filter()->history()[i], 0) << i;

    auto allocator = ComPtr<TestAllocator>::attach(TestAllocator::Create());
    struct Case {
        long count, align, expected_count, expected_align;
    };
    for (const Case c : {Case{3, 0, 3, 1}, Case{0, 8, 1, 8}, Case{0, 0, 1, 1}}) {
        ALLOCATOR_PROPERTIES props = {c.count, 0, c.align, 5};
        EXPECT_EQ(f_->filter()->DecideBufferSize(allocator.get(), &props), S_OK);
        EXPECT_EQ(props.cBuffers, c.expected_count);
        EXPECT_EQ(props.cbAlign, c.expected_align);
        EXPECT_EQ(props.cbPrefix, 5) << "the prefix is not touched";
        EXPECT_EQ(props.cbBuffer, 691200);
    }
    allocator->GrantLess(1);
    ALLOCATOR_PROPERTIES props = {1, 0, 1, 0};
    EXPECT_EQ(f_->filter()->DecideBufferSize(allocator.get(), &props), E_FAIL);
    EXPECT_NE(f_->filter()->history(), nullptr) << "the new buffer stays";
}

TEST_F(ConnectedFilter, BufferSizeForOddWidthRoundsRowsToWords) {
    const VideoType out{false, true, 721, 480};
    VideoType in{false, false, 721, 480};
    Connect(in, true, &out);
    EXPECT_EQ(sink_->allocator()->last_request().cbBuffer, 693120);
}

TEST_F(ConnectedFilter, AllocatorGrantingLessRefusesTheConnection) {
    AM_MEDIA_TYPE in = make_video_type(VideoType{false, false, 64, 32});
    source_ = ComPtr<TestSource>::attach(TestSource::Create(in, long(in.lSampleSize)));
    dshow::FreeMediaType(in);
    ASSERT_EQ(source_->pin()->Connect(f_->filter()->input_pin(), nullptr), S_OK);
    sink_ = ComPtr<TestSink>::attach(TestSink::Create());
    sink_->allocator()->GrantLess(1);
    // The sink's allocator grants too little; the pin's own allocator then
    // grants in full and the connection stands on that one.
    ASSERT_EQ(f_->filter()->output_pin()->Connect(sink_->pin(), nullptr), S_OK);
    EXPECT_NE(f_->filter()->output_pin()->allocator(), sink_->allocator());
}

TEST_F(ConnectedFilter, HistoryAllocationFailureLeavesNoBuffer) {
    Connect(VideoType{false, false, 64, 32}, true);
    ASSERT_NE(f_->filter()->history(), nullptr);
    const ConverterFilterPlatform saved = converter_filter_platform();
    converter_filter_platform().page_alloc = failing_page_alloc;
    auto allocator = ComPtr<TestAllocator>::attach(TestAllocator::Create());
    ALLOCATOR_PROPERTIES props = {1, 0, 1, 0};
    EXPECT_EQ(f_->filter()->DecideBufferSize(allocator.get(), &props), E_OUTOFMEMORY);
    converter_filter_platform() = saved;
    EXPECT_EQ(f_->filter()->history(), nullptr);
}

// Samples of the platform's memory allocator.
class Samples {
  public:
    Samples(long count, long size) {
        EXPECT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IMemAllocator, allocator_.put_void()),
                  S_OK);
        ALLOCATOR_PROPERTIES props = {count, size, 1, 0}, actual = {};
        EXPECT_EQ(allocator_->SetProperties(&props, &actual), S_OK);
        EXPECT_EQ(allocator_->Commit(), S_OK);
    }
    ~Samples() { allocator_->Decommit(); }
    ComPtr<IMediaSample> get() {
        ComPtr<IMediaSample> s;
        EXPECT_EQ(allocator_->GetBuffer(s.put(), nullptr, nullptr, 0), S_OK);
        return s;
    }

  private:
    ComPtr<IMemAllocator> allocator_;
};

TEST_F(ConnectedFilter, TransformBeforeBuffersAreNegotiatedHasNoHistory) {
    Samples samples(2, 4096);
    ComPtr<IMediaSample> in = samples.get(), out = samples.get();
    out->SetActualDataLength(7);
    EXPECT_EQ(f_->filter()->Transform(in.get(), out.get()), E_POINTER);
    EXPECT_EQ(out->GetActualDataLength(), 7) << "length not set";
    EXPECT_EQ(out->IsSyncPoint(), S_FALSE);
}

TEST_F(ConnectedFilter, TransformWith768RowReportsItsLengthAndSyncPoint) {
    const VideoType out{false, true, 768, 480, {}, {0, 0, 720, 480}};
    Connect(VideoType{false, false, 720, 480}, true, &out);
    Samples samples(2, 768 * 480 * 2);
    ComPtr<IMediaSample> in = samples.get(), o = samples.get();
    in->SetActualDataLength(720 * 480 * 3 / 2);
    EXPECT_EQ(f_->filter()->Transform(in.get(), o.get()), S_OK);
    EXPECT_EQ(o->GetActualDataLength(), 737280);
    EXPECT_EQ(o->IsSyncPoint(), S_OK);
}

TEST_F(ConnectedFilter, TransformRefusesAttachedTypeOfAnotherHeight) {
    Connect(VideoType{false, false, 64, 32}, true);
    Samples samples(2, 64 * 64 * 2);
    ComPtr<IMediaSample> in = samples.get(), o = samples.get();
    in->SetActualDataLength(64 * 32 * 3 / 2);
    AM_MEDIA_TYPE taller = make_video_type(VideoType{false, true, 64, 64});
    o->SetMediaType(&taller);
    dshow::FreeMediaType(taller);
    BYTE* data = nullptr;
    o->GetPointer(&data);
    std::memset(data, 0xAB, 64 * 64 * 2);
    o->SetActualDataLength(3);
    EXPECT_EQ(f_->filter()->Transform(in.get(), o.get()), E_FAIL);
    EXPECT_EQ(o->GetActualDataLength(), 3);
    for (int i = 0; i < 64 * 64 * 2; ++i) ASSERT_EQ(data[i], 0xAB) << "nothing converted";
    EXPECT_EQ(f_->filter()->geometry().out_height, 32);
}

}  // namespace
}  // namespace quarv::test
