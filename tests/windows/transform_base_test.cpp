// CTransformFilter in a real Wine filter graph, with a pass-through subclass
// between our test source and sink: connection, allocator negotiation, the
// streaming calls and what reaches downstream.
#include <windows.h>
#include <strmif.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dshow/transform_filter.h"
#include "tests/windows/support/test_graph.h"
#include "tests/windows/support/test_sink.h"
#include "tests/windows/support/test_source.h"
#include "tests/windows/support/windows_test_support.h"

using dshow::ComPtr;
using quarv_test::SampleProperties;
using quarv_test::TestGraph;
using quarv_test::TestSink;
using quarv_test::TestSource;

namespace {

const CLSID kPassThroughClsid = {
    0x6a1f3c52, 0x2f0e, 0x4c1b, {0x9d, 0x51, 0x17, 0x3e, 0x20, 0x8b, 0x44, 0x10}};

// Takes RGB24 video and hands it on unchanged; counts the framework's calls
// and lets a test choose their results.
class PassThrough : public dshow::CTransformFilter {
  public:
    static PassThrough* Create() {
        auto* filter = new PassThrough();
        filter->NonDelegatingAddRef();
        return filter;
    }

    HRESULT CheckInputType(const AM_MEDIA_TYPE* type) override {
        ++check_input_calls;
        return IsEqualGUID(type->majortype, MEDIATYPE_Video) &&
                       IsEqualGUID(type->subtype, MEDIASUBTYPE_RGB24)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // Same subtype and same picture size.
    HRESULT CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) override {
        ++check_transform_calls;
        auto* a = quarv_test::BitmapHeader(const_cast<AM_MEDIA_TYPE*>(in));
        auto* b = quarv_test::BitmapHeader(const_cast<AM_MEDIA_TYPE*>(out));
        if (!a || !b) return E_UNEXPECTED;
        bool same = IsEqualGUID(in->subtype, out->subtype) && a->biWidth == b->biWidth &&
                    std::labs(a->biHeight) == std::labs(b->biHeight);
        return same ? S_OK : VFW_E_INVALIDMEDIATYPE;
    }

    // Proposal 0 is the input type; proposal 1 (when two are asked for) the
    // same picture bottom-up the other way round.
    HRESULT GetMediaType(int position, dshow::CMediaType* type) override {
        if (position < 0) return E_INVALIDARG;
        if (position >= proposals) return VFW_S_NO_MORE_ITEMS;
        HRESULT hr = input_pin()->ConnectionMediaType(type);
        if (FAILED(hr)) return hr;
        if (position == 1) quarv_test::BitmapHeader(type)->biHeight *= -1;
        return S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override {
        ++decide_calls;
        requested.push_back(*props);
        if (fail_decide_calls > 0) {
            --fail_decide_calls;
            return E_FAIL;
        }
        props->cbBuffer = static_cast<long>(output_pin()->CurrentMediaType().lSampleSize);
        if (props->cBuffers == 0) props->cBuffers = 1;
        ALLOCATOR_PROPERTIES actual = {};
        HRESULT hr = allocator->SetProperties(props, &actual);
        if (FAILED(hr)) return hr;
        return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
    }

    HRESULT StartStreaming() override {
        ++starts;
        return start_result;
    }
    HRESULT StopStreaming() override {
        ++stops;
        return S_OK;
    }

    HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
        ++transforms;
        AM_MEDIA_TYPE* attached = nullptr;
        if (out->GetMediaType(&attached) == S_OK && attached) {
            ++attached_types;
            dshow::DeleteMediaType(attached);
        }
        if (transform_result != S_OK) return transform_result;
        BYTE *src = nullptr, *dst = nullptr;
        HRESULT hr = in->GetPointer(&src);
        if (SUCCEEDED(hr)) hr = out->GetPointer(&dst);
        if (FAILED(hr)) return hr;
        long length = in->GetActualDataLength();
        if (length > out->GetSize()) return E_FAIL;
        std::memcpy(dst, src, length);
        out->SetActualDataLength(length);
        return S_OK;
    }

    std::atomic<int> check_input_calls{0}, check_transform_calls{0}, decide_calls{0};
    std::atomic<int> starts{0}, stops{0}, transforms{0}, attached_types{0};
    std::atomic<HRESULT> transform_result{S_OK};
    HRESULT start_result = S_OK;
    int proposals = 1;
    int fail_decide_calls = 0;
    std::vector<ALLOCATOR_PROPERTIES> requested;

  private:
    PassThrough() : CTransformFilter(nullptr, nullptr, kPassThroughClsid) {}
};

constexpr LONG kWidth = 32, kHeight = 8;

void Rgb24(dshow::CMediaType* type, LONG width = kWidth, LONG height = kHeight,
           quarv_test::VideoFormat format = quarv_test::VideoFormat::VideoInfo) {
    quarv_test::MakeVideoType(type, MEDIASUBTYPE_RGB24, BI_RGB, width, height, 24, format);
}

std::vector<uint8_t> Frame(uint8_t seed) {
    std::vector<uint8_t> bytes(kWidth * kHeight * 3);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// source -> pass-through -> sink, each with one reference held here.
class TransformBase : public ::testing::Test {
  protected:
    void Build(const TestSource::Options& source_options = TestSource::Options(),
               const TestSink::Options& sink_options = TestSink::Options()) {
        ASSERT_TRUE(SUCCEEDED(com_.result()));
        ASSERT_EQ(graph_.result(), S_OK);
        Rgb24(&type_);
        source_ = ComPtr<TestSource>::attach(TestSource::Create(type_, source_options));
        filter_ = ComPtr<PassThrough>::attach(PassThrough::Create());
        sink_ = ComPtr<TestSink>::attach(TestSink::Create(sink_options));
        ASSERT_EQ(graph_.Add(source_.get(), L"source"), S_OK);
        ASSERT_EQ(graph_.Add(filter_.get(), L"pass-through"), S_OK);
        ASSERT_EQ(graph_.Add(sink_.get(), L"sink"), S_OK);
    }
    void ConnectAll() {
        ASSERT_EQ(graph_.Connect(source_->pin(), filter_->input_pin()), S_OK);
        ASSERT_EQ(graph_.Connect(filter_->output_pin(), sink_->pin()), S_OK);
    }
    void TearDown() override {
        if (graph_.result() == S_OK) graph_.Stop();
    }

    quarv_test::ComScope com_;
    TestGraph graph_;
    dshow::CMediaType type_;
    ComPtr<TestSource> source_;
    ComPtr<PassThrough> filter_;
    ComPtr<TestSink> sink_;
};

std::vector<std::wstring> PinNames(IBaseFilter* filter) {
    std::vector<std::wstring> names;
    ComPtr<IEnumPins> pins;
    if (filter->EnumPins(pins.put()) != S_OK) return names;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.put(), nullptr) == S_OK) {
        PIN_INFO info = {};
        pin->QueryPinInfo(&info);
        ComPtr<IBaseFilter>::attach(info.pFilter);  // the reference it carries
        names.push_back(std::wstring(info.achName) + (info.dir == PINDIR_INPUT ? L" <-" : L" ->"));
    }
    return names;
}

TEST_F(TransformBase, HasAnInputAndAnOutputPinUnderTheirNames) {
    Build();
    EXPECT_EQ(PinNames(filter_.get()),
              (std::vector<std::wstring>{L"XForm In <-", L"XForm Out ->"}));
    for (const wchar_t* name : {L"XForm In", L"XForm Out"}) {
        ComPtr<IPin> pin;
        EXPECT_EQ(filter_->FindPin(name, pin.put()), S_OK);
        LPWSTR id = nullptr;
        ASSERT_EQ(pin->QueryId(&id), S_OK);
        EXPECT_STREQ(id, name);
        CoTaskMemFree(id);
    }
    ComPtr<IPin> none;
    EXPECT_EQ(filter_->FindPin(L"XForm", none.put()), VFW_E_NOT_FOUND);
    FILTER_INFO info = {};
    ASSERT_EQ(filter_->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"pass-through");  // JoinFilterGraph's name
    const auto graph = ComPtr<IFilterGraph>::attach(info.pGraph);
    EXPECT_TRUE(graph);
}

TEST_F(TransformBase, OutputWaitsForTheInputConnection) {
    Build();
    EXPECT_EQ(graph_.Connect(filter_->output_pin(), sink_->pin()), E_UNEXPECTED);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(filter_->output_pin()->EnumMediaTypes(types.put()), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ULONG fetched = 0;
    EXPECT_EQ(types->Next(1, &type, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

TEST_F(TransformBase, InputTypesGoToCheckInputTypeAndOutputTypesToCheckTransform) {
    Build();
    dshow::CMediaType wrong;
    quarv_test::MakeVideoType(&wrong, MEDIASUBTYPE_RGB32, BI_RGB, kWidth, kHeight, 32);
    EXPECT_EQ(filter_->input_pin()->QueryAccept(&wrong), S_FALSE);
    EXPECT_EQ(filter_->input_pin()->QueryAccept(&type_), S_OK);
    ConnectAll();

    dshow::CMediaType other_size;
    Rgb24(&other_size, kWidth, kHeight * 2);
    int before = filter_->check_transform_calls;
    EXPECT_EQ(filter_->output_pin()->QueryAccept(&type_), S_OK);
    EXPECT_EQ(filter_->output_pin()->QueryAccept(&other_size), S_FALSE);
    EXPECT_EQ(filter_->check_transform_calls, before + 2);
    // With the output connected, an input type must also pass CheckTransform.
    EXPECT_EQ(filter_->input_pin()->QueryAccept(&other_size), S_FALSE);
}

TEST_F(TransformBase, OutputOffersEveryProposalUpToTheFirstRefusal) {
    Build();
    filter_->proposals = 2;
    ASSERT_EQ(graph_.Connect(source_->pin(), filter_->input_pin()), S_OK);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(filter_->output_pin()->EnumMediaTypes(types.put()), S_OK);
    AM_MEDIA_TYPE* got[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(types->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(quarv_test::BitmapHeader(got[0])->biHeight, kHeight);
    EXPECT_EQ(quarv_test::BitmapHeader(got[1])->biHeight, -kHeight);
    for (ULONG i = 0; i < fetched; ++i) dshow::DeleteMediaType(got[i]);
}

struct AllocatorCase {
    const char* name;
    bool source_negotiates;  // false: upstream never calls GetAllocator/NotifyAllocator
    bool sink_offers;        // false: downstream has no allocator, like Sample Grabber
};

void PrintTo(const AllocatorCase& c, std::ostream* out) {
    *out << c.name;
}

class TransformStreaming : public TransformBase,
                           public ::testing::WithParamInterface<AllocatorCase> {};

TEST_P(TransformStreaming, SamplesKeepTheirBytesTimesAndFlags) {
    TestSource::Options source_options;
    source_options.negotiate_allocator = GetParam().source_negotiates;
    TestSink::Options sink_options;
    sink_options.offer_allocator = GetParam().sink_offers;
    Build(source_options, sink_options);
    ConnectAll();
    EXPECT_EQ(sink_->notified_own_allocator(), GetParam().sink_offers);

    ASSERT_EQ(graph_.Pause(), S_OK);
    EXPECT_EQ(filter_->starts, 1);
    ASSERT_EQ(graph_.Run(), S_OK);

    SampleProperties plain;
    plain.start = 0;
    plain.stop = 400000;
    SampleProperties flagged;
    flagged.start = 400000;
    flagged.stop = 800000;
    flagged.has_media_time = true;
    flagged.media_start = 1;
    flagged.media_stop = 2;
    flagged.sync_point = false;
    flagged.preroll = true;
    flagged.discontinuity = true;
    SampleProperties untimed;
    untimed.has_time = false;
    ASSERT_EQ(source_->Deliver(Frame(1), plain), S_OK);
    ASSERT_EQ(source_->Deliver(Frame(2), flagged), S_OK);
    ASSERT_EQ(source_->Deliver(Frame(3), untimed), S_OK);
    EXPECT_EQ(source_->DeliverEndOfStream(), S_OK);

    auto samples = sink_->samples();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].bytes, Frame(1));
    EXPECT_EQ(samples[1].bytes, Frame(2));
    EXPECT_EQ(samples[2].bytes, Frame(3));

    EXPECT_EQ(samples[0].time_result, S_OK);
    EXPECT_EQ(samples[0].start, 0);
    EXPECT_EQ(samples[0].stop, 400000);
    EXPECT_TRUE(samples[0].sync_point);
    EXPECT_FALSE(samples[0].preroll);
    EXPECT_FALSE(samples[0].discontinuity);
    EXPECT_NE(samples[0].media_time_result, S_OK);

    EXPECT_EQ(samples[1].time_result, S_OK);
    EXPECT_EQ(samples[1].start, 400000);
    EXPECT_EQ(samples[1].stop, 800000);
    EXPECT_EQ(samples[1].media_time_result, S_OK);
    EXPECT_EQ(samples[1].media_start, 1);
    EXPECT_EQ(samples[1].media_stop, 2);
    EXPECT_FALSE(samples[1].sync_point);
    EXPECT_TRUE(samples[1].preroll);
    EXPECT_TRUE(samples[1].discontinuity);

    EXPECT_EQ(samples[2].time_result, VFW_E_SAMPLE_TIME_NOT_SET);

    EXPECT_EQ(sink_->events(), std::vector<std::string>{"eos"});
    ASSERT_EQ(graph_.Stop(), S_OK);
    EXPECT_EQ(filter_->stops, 1);
    EXPECT_EQ(filter_->starts, 1);
}

INSTANTIATE_TEST_SUITE_P(
    , TransformStreaming,
    ::testing::Values(AllocatorCase{"BothNegotiate", true, true},
                      AllocatorCase{"NoDownstreamAllocator", true, false},
                      AllocatorCase{"UpstreamSkipsNegotiation", false, false},
                      AllocatorCase{"UpstreamSkipsDownstreamOffers", false, true}),
    [](const ::testing::TestParamInfo<AllocatorCase>& info) { return info.param.name; });

TEST_F(TransformBase, FailedTransformGoesUpstreamAndDeliversNothing) {
    Build();
    ConnectAll();
    ASSERT_EQ(graph_.Pause(), S_OK);
    filter_->transform_result = E_FAIL;
    EXPECT_EQ(source_->Deliver(Frame(1)), E_FAIL);
    filter_->transform_result = S_FALSE;  // the subclass drops the frame
    EXPECT_EQ(source_->Deliver(Frame(2)), S_OK);
    filter_->transform_result = S_OK;
    EXPECT_EQ(source_->Deliver(Frame(3)), S_OK);
    auto samples = sink_->samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].bytes, Frame(3));
    EXPECT_EQ(filter_->transforms, 3);
}

TEST_F(TransformBase, StreamingStartsOnPauseAndStopsOnStop) {
    Build();
    ConnectAll();
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(graph_.Pause(), S_OK);
        ASSERT_EQ(graph_.Run(), S_OK);
        ASSERT_EQ(graph_.Pause(), S_OK);
        EXPECT_EQ(filter_->starts, round);
        ASSERT_EQ(graph_.Stop(), S_OK);
        EXPECT_EQ(filter_->stops, round);
    }
    EXPECT_TRUE(FAILED(source_->Deliver(Frame(1))));  // stopped: nothing streams
    EXPECT_EQ(filter_->transforms, 0);
}

TEST_F(TransformBase, FailingStartStreamingLeavesTheFilterStopped) {
    Build();
    ConnectAll();
    filter_->start_result = E_OUTOFMEMORY;
    EXPECT_EQ(filter_->Pause(), E_OUTOFMEMORY);
    FILTER_STATE state = State_Running;
    EXPECT_EQ(filter_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(filter_->stops, 0);
}

TEST_F(TransformBase, StreamingNeedsBothPinsConnected) {
    Build();
    ASSERT_EQ(graph_.Connect(source_->pin(), filter_->input_pin()), S_OK);
    EXPECT_EQ(filter_->Pause(), S_OK);
    EXPECT_EQ(filter_->Stop(), S_OK);
    EXPECT_EQ(filter_->starts, 0);
    EXPECT_EQ(filter_->stops, 0);
}

TEST_F(TransformBase, TypeCarriedByAnInputSampleIsCheckedAndTakenOver) {
    Build();
    ConnectAll();
    ASSERT_EQ(graph_.Pause(), S_OK);

    dshow::CMediaType refused;  // another picture size than the output's
    Rgb24(&refused, kWidth, kHeight * 2);
    SampleProperties p;
    p.type = &refused;
    int inputs = filter_->check_input_calls, transforms = filter_->check_transform_calls;
    EXPECT_EQ(source_->Deliver(Frame(1), p), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(filter_->check_input_calls, inputs + 1);
    EXPECT_EQ(filter_->check_transform_calls, transforms + 1);
    EXPECT_TRUE(IsEqualGUID(filter_->input_pin()->CurrentMediaType().formattype, FORMAT_VideoInfo));

    dshow::CMediaType accepted;  // the same picture in a VIDEOINFOHEADER2
    Rgb24(&accepted, kWidth, kHeight, quarv_test::VideoFormat::VideoInfo2);
    p.type = &accepted;
    EXPECT_EQ(source_->Deliver(Frame(2), p), S_OK);
    EXPECT_TRUE(
        IsEqualGUID(filter_->input_pin()->CurrentMediaType().formattype, FORMAT_VideoInfo2));
    auto samples = sink_->samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].bytes, Frame(2));
}

TEST_F(TransformBase, TypeAttachedByDownstreamReachesTransform) {
    TestSink::Options sink_options;
    sink_options.offer_allocator = true;
    Build(TestSource::Options(), sink_options);
    ConnectAll();
    ASSERT_EQ(graph_.Pause(), S_OK);
    dshow::CMediaType flipped;
    Rgb24(&flipped, kWidth, -kHeight);
    sink_->AttachTypeToNextBuffer(flipped);
    EXPECT_EQ(source_->Deliver(Frame(1)), S_OK);
    EXPECT_EQ(source_->Deliver(Frame(2)), S_OK);
    EXPECT_EQ(filter_->attached_types, 1);
}

TEST_F(TransformBase, FlushesAndSegmentsGoDownstream) {
    Build();
    ConnectAll();
    ASSERT_EQ(graph_.Pause(), S_OK);
    EXPECT_EQ(source_->DeliverNewSegment(10, 20, 1.5), S_OK);
    EXPECT_EQ(source_->DeliverBeginFlush(), S_OK);
    EXPECT_EQ(source_->Deliver(Frame(1)), S_FALSE);  // refused while flushing
    EXPECT_EQ(source_->DeliverEndFlush(), S_OK);
    EXPECT_EQ(source_->Deliver(Frame(2)), S_OK);
    EXPECT_EQ(source_->DeliverEndOfStream(), S_OK);
    EXPECT_EQ(source_->Deliver(Frame(3)), VFW_E_SAMPLE_REJECTED_EOS);
    EXPECT_EQ(sink_->events(),
              (std::vector<std::string>{"segment 10 20 1.5", "begin-flush", "end-flush", "eos"}));
    auto samples = sink_->samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].bytes, Frame(2));
}

TEST_F(TransformBase, BufferSizingGetsDownstreamRequirementsWithAlignmentAtLeastOne) {
    TestSink::Options sink_options;
    sink_options.offer_allocator = true;
    sink_options.has_requirements = true;
    sink_options.requirements = {3, 0, 0, 0};  // buffers, size, alignment, prefix
    Build(TestSource::Options(), sink_options);
    ConnectAll();
    ASSERT_EQ(filter_->requested.size(), 1u);
    EXPECT_EQ(filter_->requested[0].cBuffers, 3);
    EXPECT_EQ(filter_->requested[0].cbAlign, 1);
    EXPECT_TRUE(sink_->notified_own_allocator());
    EXPECT_EQ(sink_->notified_properties().cBuffers, 3);
}

TEST_F(TransformBase, OwnAllocatorWhenTheDownstreamOneIsRefused) {
    struct Case {
        const char* what;
        int refuse_notify;
        int fail_decide;
    } const cases[] = {{"NotifyAllocator refused", 1, 0}, {"sizing failed", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSink::Options sink_options;
        sink_options.offer_allocator = true;
        sink_options.refuse_notify = c.refuse_notify;
        TestGraph graph;
        ASSERT_EQ(graph.result(), S_OK);
        Rgb24(&type_);
        auto source = ComPtr<TestSource>::attach(TestSource::Create(type_));
        auto filter = ComPtr<PassThrough>::attach(PassThrough::Create());
        auto sink = ComPtr<TestSink>::attach(TestSink::Create(sink_options));
        filter->fail_decide_calls = c.fail_decide;
        ASSERT_EQ(graph.Add(source.get(), L"source"), S_OK);
        ASSERT_EQ(graph.Add(filter.get(), L"pass-through"), S_OK);
        ASSERT_EQ(graph.Add(sink.get(), L"sink"), S_OK);
        ASSERT_EQ(graph.Connect(source->pin(), filter->input_pin()), S_OK);
        ASSERT_EQ(graph.Connect(filter->output_pin(), sink->pin()), S_OK);
        EXPECT_EQ(filter->decide_calls, 2);
        EXPECT_FALSE(sink->notified_own_allocator());
        ASSERT_EQ(graph.Pause(), S_OK);
        EXPECT_EQ(source->Deliver(Frame(4)), S_OK);
        ASSERT_EQ(sink->samples().size(), 1u);
        EXPECT_EQ(graph.Stop(), S_OK);
    }
}

TEST_F(TransformBase, DisconnectedPinsCanConnectAgain) {
    Build();
    ConnectAll();
    ASSERT_EQ(filter_->output_pin()->Disconnect(), S_OK);
    ASSERT_EQ(sink_->pin()->Disconnect(), S_OK);
    EXPECT_EQ(filter_->output_pin()->Disconnect(), S_FALSE);
    EXPECT_EQ(graph_.Connect(filter_->output_pin(), sink_->pin()), S_OK);
    ASSERT_EQ(graph_.Pause(), S_OK);
    EXPECT_EQ(filter_->output_pin()->Disconnect(), VFW_E_NOT_STOPPED);
    EXPECT_EQ(source_->Deliver(Frame(5)), S_OK);
    EXPECT_EQ(sink_->samples().size(), 1u);
}

}  // namespace

namespace {

// A player's seeking, on the filter or on its output pin, reaches the pin
// upstream; without one upstream there is nothing to seek.
TEST_F(TransformBase, SeekingGoesToThePinUpstream) {
    Build();
    ComPtr<IMediaSeeking> on_filter, on_pin;
    ASSERT_EQ(filter_->QueryInterface(IID_IMediaSeeking, on_filter.put_void()), S_OK);
    ASSERT_EQ(filter_->output_pin()->QueryInterface(IID_IMediaSeeking, on_pin.put_void()), S_OK);
    LONGLONG duration = 0;
    EXPECT_EQ(on_filter->GetDuration(&duration), VFW_E_NOT_CONNECTED);
    ConnectAll();
    for (IMediaSeeking* seeking : {on_filter.get(), on_pin.get()}) {
        EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
        EXPECT_EQ(duration, TestSource::kDuration);
    }
    LONGLONG position = 5000;
    EXPECT_EQ(on_pin->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                   AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_EQ(source_->seek_position(), 5000);
    EXPECT_EQ(on_filter->SetRate(2.0), S_OK);
    EXPECT_EQ(source_->rate(), 2.0);
    // The graph's own seeking finds the source through the sink and us.
    ComPtr<IMediaSeeking> graph_seeking;
    ASSERT_EQ(graph_.graph()->QueryInterface(IID_IMediaSeeking, graph_seeking.put_void()), S_OK);
    duration = 0;
    EXPECT_EQ(graph_seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, TestSource::kDuration);
    // Seeking interfaces belong to their objects: back to the pin and filter.
    ComPtr<IPin> pin;
    EXPECT_EQ(on_pin->QueryInterface(IID_IPin, pin.put_void()), S_OK);
    EXPECT_EQ(pin.get(), static_cast<IPin*>(filter_->output_pin()));
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(on_filter->QueryInterface(IID_IBaseFilter, filter.put_void()), S_OK);
    EXPECT_EQ(filter.get(), static_cast<IBaseFilter*>(filter_.get()));
}

TEST_F(TransformBase, SeekingWithoutUpstreamSeekingIsNotImplemented) {
    TestSource::Options source_options;
    source_options.seekable = false;
    Build(source_options);
    ConnectAll();
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(filter_->output_pin()->QueryInterface(IID_IMediaSeeking, seeking.put_void()), S_OK);
    LONGLONG duration = 0;
    EXPECT_EQ(seeking->GetDuration(&duration), E_NOTIMPL);
}

}  // namespace

namespace {

// A renderer asks for the stop position while handling end of stream, which
// our streaming thread delivers under the receive lock; meanwhile the
// application thread stops the filter: it holds the filter lock and waits
// for the receive lock. Seeking must get through without the filter lock.
TEST_F(TransformBase, SeekingFromDownstreamWhileStoppingGetsThrough) {
    std::thread stopper;
    HRESULT seek_result = E_FAIL;
    TestSink::Options sink_options;
    sink_options.on_end_of_stream = [&] {
        stopper = std::thread([this] { filter_->Stop(); });
        Sleep(200);  // the stopper is now waiting for the receive lock
        ComPtr<IMediaSeeking> seeking;
        if (SUCCEEDED(
                filter_->output_pin()->QueryInterface(IID_IMediaSeeking, seeking.put_void()))) {
            LONGLONG stop = 0;
            seek_result = seeking->GetStopPosition(&stop);
        }
    };
    Build(TestSource::Options(), sink_options);
    ConnectAll();
    ASSERT_EQ(graph_.Pause(), S_OK);
    ASSERT_EQ(source_->Deliver(Frame(1)), S_OK);
    EXPECT_EQ(source_->DeliverEndOfStream(), S_OK);
    stopper.join();
    EXPECT_EQ(seek_result, S_OK);
    EXPECT_EQ(filter_->stops, 1);
}

}  // namespace
