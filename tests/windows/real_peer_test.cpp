// ConverterFilter among Wine's own filters: File Source (Async.) -> a
// splitter -> Sample Grabber (the input subtype) -> quarv -> Sample Grabber
// (YUY2 or UYVY) -> Null Renderer, on AVIs that ffmpeg writes from one test
// picture: YV12 and I420 files through Wine's AVI splitter, NV12 as Wine's
// GStreamer parser converts the I420 file (exactly), IYUV through a test
// filter that relabels I420. The first grabber records what the splitter
// delivered; every frame quarv delivered must be the fixed kernel table's
// conversion of that frame, its planes put in YV12 order (and its bytes in
// UYVY order when that was asked for): so a layout read in the wrong order,
// or chroma written in the wrong places, shows.
#include <windows.h>
#include <control.h>
#include <qedit.h>
#include <strmif.h>
#include <amvideo.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/media_type.h"
#include "dshow/transform_filter.h"
#include "engine/conversion_step.h"
#include "filter_test_support.h"
#include "streaming_support.h"

#if !defined(QUARV_YV12_AVI) || !defined(QUARV_I420_AVI) || !defined(QUARV_RED_BLUE_AVI)
#error "QUARV_YV12_AVI, QUARV_I420_AVI, QUARV_RED_BLUE_AVI: the paths of the test clips"
#endif

// Declared by no header of mingw-w64's, defined in its libstrmiids.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

namespace quarv::test {
namespace {

constexpr int32_t kWidth = 320, kHeight = 240, kFrames = 10;
constexpr std::size_t kLuma = std::size_t(kWidth) * kHeight, kChroma = kLuma / 4;

// {30323449-0000-0010-8000-00AA00389B71}, which mingw-w64's uuids.h lacks.
const GUID kSubtypeI420 = {
    0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// Wine's GStreamer parser, which converts to the subtypes GStreamer makes.
const CLSID kGstreamerParser = {
    0xf9d8d64e, 0xa144, 0x47dc, {0x8e, 0xe0, 0xf5, 0x34, 0x98, 0x37, 0x2c, 0x29}};

// Passes I420 frames on unchanged, labelled IYUV (no splitter of Wine's
// offers IYUV).
class RelabelI420AsIyuv : public dshow::CTransformFilter {
  public:
    static RelabelI420AsIyuv* Create() {
        auto* f = new RelabelI420AsIyuv();
        f->NonDelegatingAddRef();
        return f;
    }
    HRESULT CheckInputType(const AM_MEDIA_TYPE* type) override {
        return IsEqualGUID(type->subtype, kSubtypeI420) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const AM_MEDIA_TYPE*, const AM_MEDIA_TYPE* out) override {
        return IsEqualGUID(out->subtype, MEDIASUBTYPE_IYUV) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, dshow::CMediaType* type) override {
        if (position != 0) return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
        const HRESULT hr = input_pin()->ConnectionMediaType(type);
        if (FAILED(hr)) return hr;
        type->subtype = MEDIASUBTYPE_IYUV;
        if (IsEqualGUID(type->formattype, FORMAT_VideoInfo) &&
            type->cbFormat >= sizeof(VIDEOINFOHEADER))
            reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biCompression =
                MAKEFOURCC('I', 'Y', 'U', 'V');
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override {
        props->cBuffers = props->cBuffers ? props->cBuffers : 1;
        props->cbBuffer = long(kLuma + 2 * kChroma);
        ALLOCATOR_PROPERTIES actual = {};
        return allocator->SetProperties(props, &actual);
    }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
        BYTE *src = nullptr, *dst = nullptr;
        if (FAILED(in->GetPointer(&src)) || FAILED(out->GetPointer(&dst))) return E_POINTER;
        const long n = in->GetActualDataLength();
        if (n < 0 || n > out->GetSize()) return E_FAIL;
        std::memcpy(dst, src, std::size_t(n));
        out->SetActualDataLength(n);
        return S_OK;
    }

  private:
    RelabelI420AsIyuv() : dshow::CTransformFilter(nullptr, nullptr, GUID_NULL) {}
};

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

enum class Input { yv12, i420, nv12, iyuv };

struct PeerCase {
    const char* name;
    Input input;
    bool uyvy;  // the output grabber takes UYVY, else YUY2
    uint32_t method;
};
void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << c.name;
}

// A recorded input frame with its planes in YV12 order (Y, V, U), the frame
// the fixed kernel table reads.
std::vector<uint8_t> as_yv12(const std::vector<uint8_t>& frame, Input input) {
    std::vector<uint8_t> yv12(frame.begin(), frame.begin() + kLuma + 2 * kChroma);
    uint8_t* v = yv12.data() + kLuma;
    uint8_t* u = v + kChroma;
    const uint8_t* chroma = frame.data() + kLuma;
    switch (input) {
        case Input::yv12:
            break;
        case Input::i420:
        case Input::iyuv:
            std::memcpy(u, chroma, kChroma);
            std::memcpy(v, chroma + kChroma, kChroma);
            break;
        case Input::nv12:
            for (std::size_t i = 0; i < kChroma; ++i) {
                u[i] = chroma[2 * i];
                v[i] = chroma[2 * i + 1];
            }
            break;
    }
    return yv12;
}

class RealPeers : public FilterTest, public testing::WithParamInterface<PeerCase> {};

TEST_P(RealPeers, EveryFrameIsTheEnginesConversionOfWhatTheSplitterDelivered) {
    const PeerCase& c = GetParam();
    const GUID grabbed[] = {MEDIASUBTYPE_YV12, kSubtypeI420, MEDIASUBTYPE_NV12, kSubtypeI420};
    Recorder splitter_out, quarv_out;
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGraphBuilder, graph.put_void()),
                  S_OK);
        ComPtr<IBaseFilter> reader = make(CLSID_AsyncReader);
        ComPtr<IFileSourceFilter> file;
        ASSERT_EQ(reader->QueryInterface(IID_IFileSourceFilter, file.put_void()), S_OK);
        const char* clip = c.input == Input::yv12 ? QUARV_YV12_AVI : QUARV_I420_AVI;
        ASSERT_EQ(file->Load(windows_path(clip).c_str(), nullptr), S_OK);
        ComPtr<IBaseFilter> splitter =
            make(c.input == Input::nv12 ? kGstreamerParser : CLSID_AviSplitter);
        ComPtr<IBaseFilter> grab_in = grabber(grabbed[int(c.input)], &splitter_out);
        ComPtr<IBaseFilter> relabel;
        if (c.input == Input::iyuv)
            relabel = ComPtr<IBaseFilter>::attach(RelabelI420AsIyuv::Create());
        FilterHandle quarv;
        ComPtr<IBaseFilter> grab_out =
            grabber(c.uyvy ? MEDIASUBTYPE_UYVY : MEDIASUBTYPE_YUY2, &quarv_out);
        ComPtr<IBaseFilter> null_renderer = make(CLSID_NullRenderer);
        ASSERT_EQ(quarv.settings()->SetMethod(c.method), S_OK);

        std::vector<IBaseFilter*> chain = {reader.get(), splitter.get(), grab_in.get()};
        std::vector<const wchar_t*> names = {L"reader", L"splitter", L"grab in"};
        if (relabel) {
            chain.push_back(relabel.get());
            names.push_back(L"relabel");
        }
        for (IBaseFilter* f : {quarv.base(), grab_out.get(), null_renderer.get()})
            chain.push_back(f);
        for (const wchar_t* n : {L"quarv", L"grab out", L"null"}) names.push_back(n);
        for (std::size_t i = 0; i < chain.size(); ++i)
            ASSERT_EQ(graph->AddFilter(chain[i], names[i]), S_OK);
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            ComPtr<IPin> out = pin_of(chain[i], PINDIR_OUTPUT);
            ComPtr<IPin> in = pin_of(chain[i + 1], PINDIR_INPUT);
            ASSERT_TRUE(out && in) << names[i];
            ASSERT_EQ(graph->ConnectDirect(out.get(), in.get(), nullptr), S_OK)
                << names[i] << " -> " << names[i + 1];
        }
        // quarv's input is the subtype under test.
        AM_MEDIA_TYPE connected = {};
        ASSERT_EQ(quarv.filter()->input_pin()->ConnectionMediaType(&connected), S_OK);
        const GUID expected_in = c.input == Input::iyuv ? MEDIASUBTYPE_IYUV : grabbed[int(c.input)];
        EXPECT_TRUE(IsEqualGUID(connected.subtype, expected_in));
        dshow::FreeMediaType(connected);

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
        const std::vector<uint8_t> yv12 = as_yv12(in[k], c.input);
        std::vector<uint8_t> expected(std::size_t(required_output_bytes(g)));
        FrameBuffers b;
        b.dst = expected.data();
        b.dst_size = expected.size();
        b.src = yv12.data();
        b.src_size = yv12.size();
        b.history = history.data();
        b.history_size = history.size();
        ASSERT_EQ(run_conversion_step(b, g, c.method, {32, 32, 0}), StepResult::ok);
        EXPECT_EQ(out[k], c.uyvy ? yuy2_as_uyvy(expected) : expected) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, RealPeers,
                         testing::Values(PeerCase{"yv12_yuy2_method0", Input::yv12, false, 0},
                                         PeerCase{"yv12_yuy2_method3", Input::yv12, false, 3},
                                         PeerCase{"yv12_yuy2_method7", Input::yv12, false, 7},
                                         PeerCase{"yv12_yuy2_method12", Input::yv12, false, 12},
                                         PeerCase{"yv12_yuy2_method14", Input::yv12, false, 14},
                                         PeerCase{"yv12_yuy2_method15", Input::yv12, false, 15},
                                         PeerCase{"yv12_uyvy_method7", Input::yv12, true, 7},
                                         PeerCase{"i420_yuy2_method0", Input::i420, false, 0},
                                         PeerCase{"i420_yuy2_method14", Input::i420, false, 14},
                                         PeerCase{"i420_uyvy_method12", Input::i420, true, 12},
                                         PeerCase{"nv12_yuy2_method5", Input::nv12, false, 5},
                                         PeerCase{"nv12_uyvy_method15", Input::nv12, true, 15},
                                         PeerCase{"iyuv_yuy2_method3", Input::iyuv, false, 3},
                                         PeerCase{"iyuv_uyvy_method14", Input::iyuv, true, 14}),
                         [](const testing::TestParamInfo<PeerCase>& info) {
                             return std::string(info.param.name);
                         });

// What a user sees: IGraphBuilder::Render on quarv's output connects Wine's
// default video renderer (with YUY2, the first proposal), which plays the
// clip (red on the left, blue on the right) to its end in a window at
// (100, 100), 320 x 160; and the same renderer connected with UYVY, the
// second proposal. With QUARV_RENDER_HOLD naming a folder, the test holds the
// running graph once the window shows (the file "open" there) until the file
// "done" appears, so that render_colours_test.sh can read the screen.
class RenderedOutput : public FilterTest, public testing::WithParamInterface<bool> {};

TEST_P(RenderedOutput, PlaysInWinesVideoRenderer) {
    const bool uyvy = GetParam();
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.put_void()),
              S_OK);
    ComPtr<IBaseFilter> reader = make(CLSID_AsyncReader);
    ComPtr<IFileSourceFilter> file;
    ASSERT_EQ(reader->QueryInterface(IID_IFileSourceFilter, file.put_void()), S_OK);
    ASSERT_EQ(file->Load(windows_path(QUARV_RED_BLUE_AVI).c_str(), nullptr), S_OK);
    ComPtr<IBaseFilter> splitter = make(CLSID_AviSplitter);
    FilterHandle quarv;
    ASSERT_EQ(graph->AddFilter(reader.get(), L"reader"), S_OK);
    ASSERT_EQ(graph->AddFilter(splitter.get(), L"splitter"), S_OK);
    ASSERT_EQ(graph->AddFilter(quarv.base(), L"quarv"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(pin_of(reader.get(), PINDIR_OUTPUT).get(),
                                   pin_of(splitter.get(), PINDIR_INPUT).get(), nullptr),
              S_OK);
    ASSERT_EQ(graph->ConnectDirect(pin_of(splitter.get(), PINDIR_OUTPUT).get(),
                                   pin_of(quarv.base(), PINDIR_INPUT).get(), nullptr),
              S_OK);
    ASSERT_EQ(graph->Render(pin_of(quarv.base(), PINDIR_OUTPUT).get()), S_OK);
    ComPtr<IPin> renderer_pin;
    ASSERT_EQ(pin_of(quarv.base(), PINDIR_OUTPUT)->ConnectedTo(renderer_pin.put()), S_OK);
    // Wine's default video renderer, whichever of its kinds Render picks.
    PIN_INFO info = {};
    ASSERT_EQ(renderer_pin->QueryPinInfo(&info), S_OK);
    ComPtr<IVideoWindow> renderer_window;
    EXPECT_EQ(info.pFilter->QueryInterface(IID_IVideoWindow, renderer_window.put_void()), S_OK);
    info.pFilter->Release();
    AM_MEDIA_TYPE connected = {};
    ASSERT_EQ(renderer_pin->ConnectionMediaType(&connected), S_OK);
    EXPECT_TRUE(IsEqualGUID(connected.subtype, MEDIASUBTYPE_YUY2)) << "the first proposal";
    dshow::FreeMediaType(connected);
    if (uyvy) {
        // The same renderer, connected again with the second proposal.
        ComPtr<IPin> out = pin_of(quarv.base(), PINDIR_OUTPUT);
        ASSERT_EQ(graph->Disconnect(out.get()), S_OK);
        ASSERT_EQ(graph->Disconnect(renderer_pin.get()), S_OK);
        dshow::CMediaType second;
        ASSERT_EQ(quarv.filter()->GetMediaType(1, &second), S_OK);
        ASSERT_TRUE(IsEqualGUID(second.subtype, MEDIASUBTYPE_UYVY));
        ASSERT_EQ(graph->ConnectDirect(out.get(), renderer_pin.get(), &second), S_OK);
    }

    ComPtr<IVideoWindow> video;
    ASSERT_EQ(graph->QueryInterface(IID_IVideoWindow, video.put_void()), S_OK);
    ASSERT_EQ(video->SetWindowPosition(100, 100, 320, 160), S_OK);
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, control.put_void()), S_OK);
    ASSERT_EQ(graph->QueryInterface(IID_IMediaEvent, events.put_void()), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    if (const char* hold = std::getenv("QUARV_RENDER_HOLD"); hold && *hold) {
        const std::string base = std::string(hold) + "\\";
        Sleep(300);  // the first frames painted
        HANDLE open = CreateFileA((base + "open").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  0, nullptr);
        if (open != INVALID_HANDLE_VALUE) CloseHandle(open);
        for (int i = 0;
             i < 600 && GetFileAttributesA((base + "done").c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
            Sleep(100);
    }
    long code = 0;
    EXPECT_EQ(events->WaitForCompletion(30000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    EXPECT_EQ(quarv.filter()->skipped_frames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Subtypes, RenderedOutput, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "uyvy" : "yuy2");
                         });

}  // namespace
}  // namespace quarv::test
