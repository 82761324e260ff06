// ConverterFilter among Wine's own filters: File Source (Async.) -> AVI
// splitter -> Sample Grabber (YV12) -> quarv -> Sample Grabber (YUY2) -> Null
// Renderer, on a YV12 AVI written by ffmpeg. The first grabber records what
// the splitter delivered; every frame quarv delivered must be the engine's
// conversion of it.
#include <windows.h>
#include <control.h>
#include <qedit.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/conversion_step.h"
#include "filter_test_support.h"

#ifndef QUARV_YV12_AVI
#error "QUARV_YV12_AVI: the path of the test clip"
#endif

// Declared by no header of mingw-w64's, defined in its libstrmiids.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

namespace quarv::test {
namespace {

constexpr int32_t kWidth = 320, kHeight = 240, kFrames = 10;

// Keeps a copy of every sample that passes a grabber.
class Recorder : public ISampleGrabberCB {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISampleGrabberCB)) {
            *out = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack, longer than the graph.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const long n = sample->GetActualDataLength();
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.emplace_back(data, data + (n > 0 ? n : 0));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, long) override { return S_OK; }
    std::vector<std::vector<uint8_t>> frames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> frames_;
};

std::wstring windows_path(const char* unix_path) {
    std::wstring path = L"Z:";
    for (const char* p = unix_path; *p; ++p) path += *p == '/' ? L'\\' : wchar_t(*p);
    return path;
}

ComPtr<IBaseFilter> make(REFCLSID clsid) {
    ComPtr<IBaseFilter> f;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, f.put_void()),
              S_OK);
    return f;
}

ComPtr<IPin> pin_of(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    filter->EnumPins(pins.put());
    while (pins && pins->Next(1, pin.put(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        pin->QueryDirection(&d);
        if (d == direction) return pin;
    }
    return {};
}

ComPtr<IBaseFilter> grabber(const GUID& subtype, Recorder* recorder) {
    ComPtr<IBaseFilter> f = make(CLSID_SampleGrabber);
    ComPtr<ISampleGrabber> g;
    EXPECT_EQ(f->QueryInterface(IID_ISampleGrabber, g.put_void()), S_OK);
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    EXPECT_EQ(g->SetMediaType(&mt), S_OK);
    EXPECT_EQ(g->SetCallback(recorder, 0), S_OK);
    return f;
}

class RealPeers : public FilterTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(RealPeers, EveryFrameIsTheEnginesConversionOfWhatTheSplitterDelivered) {
    const uint32_t method = GetParam();
    Recorder splitter_out, quarv_out;
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGraphBuilder, graph.put_void()),
                  S_OK);
        ComPtr<IBaseFilter> reader = make(CLSID_AsyncReader);
        ComPtr<IFileSourceFilter> file;
        ASSERT_EQ(reader->QueryInterface(IID_IFileSourceFilter, file.put_void()), S_OK);
        ASSERT_EQ(file->Load(windows_path(QUARV_YV12_AVI).c_str(), nullptr), S_OK);
        ComPtr<IBaseFilter> splitter = make(CLSID_AviSplitter);
        ComPtr<IBaseFilter> grab_in = grabber(MEDIASUBTYPE_YV12, &splitter_out);
        FilterHandle quarv;
        ComPtr<IBaseFilter> grab_out = grabber(MEDIASUBTYPE_YUY2, &quarv_out);
        ComPtr<IBaseFilter> null_renderer = make(CLSID_NullRenderer);
        ASSERT_EQ(quarv.settings()->SetMethod(method), S_OK);

        IBaseFilter* chain[] = {reader.get(), splitter.get(), grab_in.get(),
                                quarv.base(), grab_out.get(), null_renderer.get()};
        const wchar_t* names[] = {L"reader", L"splitter", L"grab in",
                                  L"quarv",  L"grab out", L"null"};
        for (int i = 0; i < 6; ++i) ASSERT_EQ(graph->AddFilter(chain[i], names[i]), S_OK);
        for (int i = 0; i + 1 < 6; ++i) {
            ComPtr<IPin> out = pin_of(chain[i], PINDIR_OUTPUT);
            ComPtr<IPin> in = pin_of(chain[i + 1], PINDIR_INPUT);
            ASSERT_TRUE(out && in) << names[i];
            ASSERT_EQ(graph->ConnectDirect(out.get(), in.get(), nullptr), S_OK)
                << names[i] << " -> " << names[i + 1];
        }
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, control.put_void()), S_OK);
        ASSERT_EQ(graph->QueryInterface(IID_IMediaEvent, events.put_void()), S_OK);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        long code = 0;
        EXPECT_EQ(events->WaitForCompletion(30000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        control->Stop();
        EXPECT_EQ(quarv.filter()->skipped_frames(), 0u);
        graph->RemoveFilter(grab_in.get());
        graph->RemoveFilter(grab_out.get());
    }

    const std::vector<std::vector<uint8_t>> in = splitter_out.frames();
    const std::vector<std::vector<uint8_t>> out = quarv_out.frames();
    ASSERT_EQ(in.size(), std::size_t(kFrames));
    ASSERT_EQ(out.size(), in.size());
    FrameGeometry g;
    g.in_width = g.out_width = kWidth;
    g.in_height = g.out_height = kHeight;
    std::vector<uint8_t> history(std::size_t(required_history_bytes(g)), 0);
    for (std::size_t k = 0; k < in.size(); ++k) {
        ASSERT_EQ(in[k].size(), std::size_t(input_frame_bytes(kWidth, kHeight))) << k;
        std::vector<uint8_t> expected(std::size_t(required_output_bytes(g)));
        FrameBuffers b;
        b.dst = expected.data();
        b.dst_size = expected.size();
        b.src = in[k].data();
        b.src_size = in[k].size();
        b.history = history.data();
        b.history_size = history.size();
        ASSERT_EQ(run_conversion_step(b, g, method, {32, 32, 0}), StepResult::ok);
        EXPECT_EQ(out[k], expected) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, RealPeers, testing::Values(0u, 3u, 7u, 12u, 14u, 15u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return "method" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace quarv::test
