// What the filter costs per frame beyond its kernel, under Wine, in one
// process on the same frames:
//   kernel       the conversion step alone (MethodTable through
//                run_conversion_step) over the frames, one output buffer and
//                one HistoryBuffer, as the filter uses them;
//   graph        Wine's filter graph manager with no reference clock: our test
//                source pushes the same frames, untimed, as fast as the graph
//                takes them -> quarv (made from quarv.ax through
//                DllGetClassObject) -> Wine's Null Renderer; timed from Run
//                to EC_COMPLETE, and each frame's Deliver call on its own;
//   overhead     graph - kernel, per frame.
// And, to tell quarv's share of the overhead from the rest of the graph's:
//   memcpy       one frame copied into one buffer (what the test source does
//                with every frame);
//   allocator    one GetBuffer + Release of the platform's memory allocator
//                (what each pin's allocator does per frame);
//   bare graph   the same source straight into the Null Renderer, no quarv;
//   copy+kernel  each frame copied into one buffer and then converted: the
//                graph's memory traffic without the graph;
//   shell        graph - (copy+kernel) - (bare graph - memcpy), per median
//                frame: what quarv's pins and samples add, estimated from
//                four medians of separate runs of one round (so it also
//                holds how much faster the kernel reads a frame just copied
//                than one that is not, and the load's changes between the
//                runs: with other work on the machine it can come out
//                negative);
//   pass-through the same graph with, in quarv's place, a transform on the
//                same base classes whose Transform converts nothing: the
//                pins' and samples' cost with no kernel, as its median frame
//                less the bare graph's, and timed inside each frame's
//                Receive: getting the output sample (the output allocator's
//                GetBuffer and the copied times and flags), and delivering
//                and releasing it (the renderer's Receive and the
//                allocator's ReleaseBuffer).
//
//   quarv_filter_overhead [--frames N] [--rounds R] [--methods 0,3,14]
//                         [--sizes 720x480,1920x1080] [--module PATH]
//
// Each round measures every size and method once, the kernel and the graph
// one after the other so that a change of the machine's load hits both; the
// summary gives the best of the rounds (each value's least). Each round's
// line also gives the spread of the graph's frames and how busy the
// delivering thread was (processor time over wall time: below 100 % it
// waited, under Wine mostly for wineserver). The filter's stored settings are read before and put
// back after each run (the filter saves them when it is destroyed).
#include <windows.h>
#include <control.h>
#include <strmif.h>
// After strmif.h, which it needs.
#include <amvideo.h>
#include <uuids.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dshow/transform_filter.h"
#include "engine/engine.h"
#include "settings/class_ids.h"
#include "settings/conversion_settings.h"
#include "tests/windows/support/test_graph.h"
#include "tests/windows/support/test_source.h"
#include "tests/windows/support/windows_test_support.h"

// Declared by no header of mingw-w64's, defined in its libstrmiids.
extern "C" const CLSID CLSID_NullRenderer;

#ifndef QUARV_MODULE_PATH
#error "QUARV_MODULE_PATH: the path of the built quarv.ax"
#endif

namespace {

using dshow::ComPtr;

constexpr int kDistinctFrames = 8;
constexpr uint32_t kThreshold = 32;  // the settings' default field and frame thresholds

struct Size {
    int32_t w, h;
};

struct Options {
    int frames = 500;
    int rounds = 3;
    std::vector<uint32_t> methods = {0, 3, 14};
    std::vector<Size> sizes = {{720, 480}, {1920, 1080}};
    std::wstring module;
};

double now_seconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / frequency;
}

// A short interlaced-looking sequence: a static textured background and a
// block that moves 3 pixels per frame with fields that differ, so that the
// field-adaptive methods see both still and moving parts.
std::vector<std::vector<uint8_t>> make_frames(int32_t w, int32_t h) {
    std::mt19937 rng(7);
    std::vector<uint8_t> texture(std::size_t(w) * std::size_t(h));
    for (auto& b : texture) b = uint8_t(rng() % 24);
    const std::size_t luma = std::size_t(quarv::luma_plane_bytes(w, h));
    const std::size_t chroma = std::size_t(quarv::chroma_plane_bytes(w, h));
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < kDistinctFrames; ++f) {
        std::vector<uint8_t> s(std::size_t(quarv::input_frame_bytes(w, h)));
        const int32_t bx = (w / 4 + 3 * f) % std::max(1, w - w / 4), bw = w / 4, by = h / 4,
                      bh = h / 2;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool block = x >= bx && x < bx + bw && y >= by && y < by + bh;
                const int v = 64 + 2 * ((x + y) & 63) + texture[std::size_t(y) * w + x];
                s[std::size_t(y) * w + x] = uint8_t(block ? ((y & 1) ? 200 : 40) + (x & 7) : v);
            }
        for (std::size_t i = 0; i < 2 * chroma; ++i) {
            const std::size_t k = i % chroma;
            s[luma + i] = uint8_t(96 + (k * 7 + (i >= chroma ? 50 : 0) + f * 5) % 64);
        }
        frames.push_back(std::move(s));
    }
    return frames;
}

quarv::FrameGeometry geometry_of(Size size) {
    quarv::FrameGeometry g;
    g.in_height = g.out_height = size.h;
    g.in_effective_width = g.out_effective_width = size.w;
    g.in_width = g.out_width = size.w;
    return g;
}

// Each frame's time through the conversion step (empty when a frame is
// refused). With copy_first, each frame is first copied into one input
// buffer, as the test source copies it into its sample: the graph's memory
// traffic without the graph.
std::vector<double> time_kernel(Size size, const std::vector<std::vector<uint8_t>>& frames, int n,
                                uint32_t method, bool copy_first) {
    const quarv::FrameGeometry g = geometry_of(size);
    std::vector<uint8_t> input(frames[0]);
    std::vector<uint8_t> dst(std::size_t(quarv::required_output_bytes(g)));
    std::vector<uint8_t> history(std::size_t(quarv::required_history_bytes(g)), 0);
    const quarv::KernelParams params = {int32_t(kThreshold), int32_t(kThreshold),
                                        quarv::kDisplayHide};
    auto step = [&](int i) {
        const std::vector<uint8_t>* source = &frames[std::size_t(i % kDistinctFrames)];
        if (copy_first) {
            std::memcpy(input.data(), source->data(), source->size());
            source = &input;
        }
        const std::vector<uint8_t>& src = *source;
        quarv::FrameBuffers b;
        b.dst = dst.data();
        b.dst_size = dst.size();
        b.src = src.data();
        b.src_size = src.size();
        b.history = history.data();
        b.history_size = history.size();
        return quarv::run_conversion_step(b, g, method, params) == quarv::StepResult::ok;
    };
    // The output's pages touched once, as a running filter's are.
    for (int i = 0; i < kDistinctFrames; ++i)
        if (!step(i)) return {};
    std::fill(history.begin(), history.end(), uint8_t(0));
    std::vector<double> times(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double start = now_seconds();
        if (!step(i)) return {};
        times[std::size_t(i)] = now_seconds() - start;
    }
    return times;
}

// Each frame's time to copy it into one buffer: what the test source does
// with every frame before it delivers it.
std::vector<double> time_copy(const std::vector<std::vector<uint8_t>>& frames, int n) {
    std::vector<uint8_t> buffer(frames[0].size());
    std::memcpy(buffer.data(), frames[0].data(), buffer.size());
    std::vector<double> times(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::vector<uint8_t>& src = frames[std::size_t(i % kDistinctFrames)];
        const double start = now_seconds();
        std::memcpy(buffer.data(), src.data(), src.size());
        times[std::size_t(i)] = now_seconds() - start;
    }
    return times;
}

// The calling thread's processor time (user and kernel) in seconds; Wine
// counts it in clock ticks, so it is coarse.
double thread_cpu_seconds() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    auto seconds = [](const FILETIME& t) {
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

// Each round trip of one sample through the platform's memory allocator
// (GetBuffer, then Release, which hands it back), with a buffer of bytes:
// what each pin's allocator costs per frame. Empty on failure.
std::vector<double> time_allocator(long bytes, int n) {
    ComPtr<IMemAllocator> allocator;
    if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IMemAllocator, allocator.put_void())))
        return {};
    ALLOCATOR_PROPERTIES request = {1, bytes, 1, 0}, actual = {};
    if (FAILED(allocator->SetProperties(&request, &actual)) || FAILED(allocator->Commit()))
        return {};
    std::vector<double> times(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double start = now_seconds();
        ComPtr<IMediaSample> sample;
        if (FAILED(allocator->GetBuffer(sample.put(), nullptr, nullptr, 0)) || !sample) return {};
        sample.reset();
        times[std::size_t(i)] = now_seconds() - start;
    }
    allocator->Decommit();
    return times;
}

HRESULT first_pin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin) {
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.put());
    if (FAILED(hr)) return hr;
    ComPtr<IPin> candidate;
    while (pins->Next(1, candidate.put(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(candidate->QueryDirection(&d)) && d == direction) {
            *pin = candidate.detach();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

// In quarv's place in the graph: the transform base classes with a Transform
// that only sets what quarv's sets (data length, sync point), so that the
// graph has the same pins, samples, allocators and sample sizes but no
// kernel. Each Receive is timed in three parts (see the file's comment).
class PassThrough : public dshow::CTransformFilter {
  public:
    struct Parts {
        std::vector<double> acquire, release;
    };

    PassThrough(Size size, Parts* parts)
        : dshow::CTransformFilter(nullptr, nullptr, kClsid), size_(size), parts_(parts) {
        NonDelegatingAddRef();
    }

    HRESULT CheckInputType(const AM_MEDIA_TYPE* type) override {
        return IsEqualGUID(type->subtype, MEDIASUBTYPE_YV12) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const AM_MEDIA_TYPE*, const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT GetMediaType(int position, dshow::CMediaType* type) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        quarv_test::MakeVideoType(type, MEDIASUBTYPE_YUY2, quarv_test::kFourccYUY2, size_.w,
                                  size_.h, 16);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override {
        props->cbBuffer = long(quarv::output_frame_bytes(size_.w, size_.h));
        if (props->cbAlign == 0) props->cbAlign = 1;
        if (props->cBuffers == 0) props->cBuffers = 1;
        ALLOCATOR_PROPERTIES actual = {};
        const HRESULT hr = allocator->SetProperties(props, &actual);
        if (FAILED(hr)) return hr;
        return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
    }
    HRESULT Transform(IMediaSample*, IMediaSample* out) override {
        transform_start_ = now_seconds();
        out->SetActualDataLength(out->GetSize());
        out->SetSyncPoint(TRUE);
        transform_end_ = now_seconds();
        return S_OK;
    }
    HRESULT Receive(IMediaSample* sample) override {
        const double start = now_seconds();
        const HRESULT hr = dshow::CTransformFilter::Receive(sample);
        const double end = now_seconds();
        parts_->acquire.push_back(transform_start_ - start);
        parts_->release.push_back(end - transform_end_);
        return hr;
    }

  private:
    static constexpr CLSID kClsid = {
        0x5b0e7d21, 0x93c4, 0x4f6a, {0x8e, 0x17, 0x2c, 0x61, 0xd0, 0x4a, 0xb3, 0x9f}};
    Size size_;
    Parts* parts_;
    double transform_start_ = 0, transform_end_ = 0;
};

struct GraphResult {
    double seconds = -1;         // Run to EC_COMPLETE
    std::vector<double> frames;  // each Deliver call's time
    double cpu = -1;             // the delivering thread's processor time over the run, in seconds
    std::string error;
    long drawn = -1;  // frames the renderer drew, when it says (IQualProp)
};

GraphResult fail(const char* what, HRESULT hr) {
    GraphResult r;
    char text[160];
    std::snprintf(text, sizeof text, "%s (hr 0x%08lx)", what, static_cast<unsigned long>(hr));
    r.error = text;
    return r;
}

struct StoredSettings {
    uint32_t method = 0, field = kThreshold, frame = kThreshold, display = 0;
};

// n frames from the test source through quarv (when factory is given, with
// this method), or through a PassThrough (when parts is given, which gets its
// timings), into Wine's Null Renderer, without a reference clock.
GraphResult time_graph(Size size, const std::vector<std::vector<uint8_t>>& frames, int n,
                       IClassFactory* factory, uint32_t method,
                       PassThrough::Parts* parts = nullptr) {
    quarv_test::TestGraph graph;
    if (FAILED(graph.result())) return fail("no filter graph", graph.result());

    dshow::CMediaType type;
    quarv_test::MakeVideoType(&type, MEDIASUBTYPE_YV12, quarv_test::kFourccYV12, size.w, size.h,
                              12);
    quarv_test::TestSource::Options source_options;
    source_options.seekable = false;
    auto source = ComPtr<quarv_test::TestSource>::attach(
        quarv_test::TestSource::Create(type, source_options));

    ComPtr<IBaseFilter> renderer;
    HRESULT hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IBaseFilter, renderer.put_void());
    if (FAILED(hr)) return fail("no Null Renderer", hr);

    ComPtr<IBaseFilter> quarv;
    ComPtr<IConversionSettings> settings;
    StoredSettings stored;
    if (factory) {
        hr = factory->CreateInstance(nullptr, IID_IBaseFilter, quarv.put_void());
        if (FAILED(hr)) return fail("quarv.ax made no filter", hr);
        hr = quarv.As(IID_IConversionSettings, &settings);
        if (FAILED(hr)) return fail("the filter has no IConversionSettings", hr);
        settings->GetMethod(&stored.method);
        settings->GetFieldThreshold(&stored.field);
        settings->GetFrameThreshold(&stored.frame);
        settings->GetDisplayMode(&stored.display);
        settings->SetMethod(method);
        settings->SetFieldThreshold(kThreshold);
        settings->SetFrameThreshold(kThreshold);
        settings->SetDisplayMode(quarv::kDisplayHide);
    } else if (parts) {
        quarv = ComPtr<IBaseFilter>::attach(new PassThrough(size, parts));
    }
    // The settings go back before the filter's destruction saves them.
    struct Restore {
        IConversionSettings* s;
        StoredSettings v;
        ~Restore() {
            if (!s) return;
            s->SetMethod(v.method);
            s->SetFieldThreshold(v.field);
            s->SetFrameThreshold(v.frame);
            s->SetDisplayMode(v.display);
        }
    } restore{settings.get(), stored};

    if (FAILED(hr = graph.Add(source.get(), L"test source"))) return fail("AddFilter source", hr);
    if (quarv && FAILED(hr = graph.Add(quarv.get(), L"quarv to YUY2 converter")))
        return fail("AddFilter quarv", hr);
    if (FAILED(hr = graph.Add(renderer.get(), L"Null Renderer")))
        return fail("AddFilter renderer", hr);

    ComPtr<IPin> renderer_in;
    if (FAILED(hr = first_pin(renderer.get(), PINDIR_INPUT, renderer_in.put())))
        return fail("renderer pin", hr);
    if (quarv) {
        ComPtr<IPin> quarv_in, quarv_out;
        if (FAILED(hr = first_pin(quarv.get(), PINDIR_INPUT, quarv_in.put())) ||
            FAILED(hr = first_pin(quarv.get(), PINDIR_OUTPUT, quarv_out.put())))
            return fail("quarv's pins", hr);
        if (FAILED(hr = graph.Connect(source->pin(), quarv_in.get())))
            return fail("source -> quarv", hr);
        if (FAILED(hr = graph.Connect(quarv_out.get(), renderer_in.get())))
            return fail("quarv -> renderer", hr);
    } else if (FAILED(hr = graph.Connect(source->pin(), renderer_in.get()))) {
        return fail("source -> renderer", hr);
    }

    // No clock: the renderer draws each sample as it comes.
    ComPtr<IMediaFilter> media_filter;
    if (FAILED(hr = graph.graph()->QueryInterface(IID_IMediaFilter, media_filter.put_void())) ||
        FAILED(hr = media_filter->SetSyncSource(nullptr)))
        return fail("SetSyncSource(NULL)", hr);
    ComPtr<IMediaEvent> events;
    if (FAILED(hr = graph.graph()->QueryInterface(IID_IMediaEvent, events.put_void())))
        return fail("IMediaEvent", hr);

    quarv_test::SampleProperties untimed;
    untimed.has_time = false;
    GraphResult result;
    result.frames.resize(std::size_t(n));
    const double cpu_start = thread_cpu_seconds();
    const double start = now_seconds();
    if (FAILED(hr = graph.Run())) return fail("Run", hr);
    for (int i = 0; i < n; ++i) {
        const double before = now_seconds();
        hr = source->Deliver(frames[std::size_t(i % kDistinctFrames)], untimed);
        result.frames[std::size_t(i)] = now_seconds() - before;
        if (hr != S_OK) {
            graph.Stop();
            return fail("a frame was refused", hr);
        }
    }
    source->DeliverEndOfStream();
    long code = 0;
    hr = events->WaitForCompletion(120000, &code);
    const double end = now_seconds();
    result.cpu = thread_cpu_seconds() - cpu_start;
    if (hr != S_OK || code != EC_COMPLETE) {
        graph.Stop();
        return fail("no EC_COMPLETE", hr);
    }
    result.seconds = end - start;
    ComPtr<IQualProp> quality;
    int drawn = 0;
    if (SUCCEEDED(renderer.As(IID_IQualProp, &quality)) &&
        SUCCEEDED(quality->get_FramesDrawn(&drawn)))
        result.drawn = drawn;
    graph.Stop();
    return result;
}

// The least of the rounds' values: the one least disturbed by other load.
double best(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool parse_list(const char* text, std::vector<uint32_t>* out) {
    out->clear();
    for (const char* p = text; *p;) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(p, &end, 10);
        if (end == p || v >= unsigned(quarv::kMethodCount)) return false;
        out->push_back(uint32_t(v));
        p = *end == ',' ? end + 1 : end;
        if (*end && *end != ',') return false;
    }
    return !out->empty();
}

bool parse_sizes(const char* text, std::vector<Size>* out) {
    out->clear();
    for (const char* p = text; *p;) {
        int w = 0, h = 0, used = 0;
        if (std::sscanf(p, "%dx%d%n", &w, &h, &used) != 2 || w < 2 || h < 2 || (w & 1) || (h & 1) ||
            w > 8192 || h > 8192)
            return false;
        out->push_back({w, h});
        p += used;
        if (*p == ',')
            ++p;
        else if (*p)
            return false;
    }
    return !out->empty();
}

int usage() {
    std::fprintf(stderr,
                 "usage: quarv_filter_overhead [--frames N] [--rounds R] [--methods 0,3,14]\n"
                 "                             [--sizes 720x480,1920x1080] [--module PATH]\n");
    return 2;
}

// The fraction q (0..1) of the way up the sorted values.
double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

double sum(const std::vector<double>& v) {
    double total = 0;
    for (double x : v) total += x;
    return total;
}

// The median and range of per-round values.
struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread spread_of(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

// One line of the table, measured once per round.
struct Row {
    enum Kind { copy, allocator, bare, pass_through, method };
    Row(Size s, Kind k, uint32_t m = 0) : size(s), kind(k), index(m) {}
    Size size;
    Kind kind;
    uint32_t index;  // the method's
    // Per round, in seconds per frame: the kernel's mean and median, the
    // graph's mean from Run to EC_COMPLETE and its median frame (or the
    // copy's mean and median in kernel); the median frame of copy + kernel.
    std::vector<double> kernel, kernel_typical, graph, graph_typical, chain_typical;
    // The pass-through's median frame parts inside Receive (see PassThrough).
    std::vector<double> acquire_typical, release_typical;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v) return usage();
        if (a == "--frames")
            o.frames = std::atoi(v);
        else if (a == "--rounds")
            o.rounds = std::atoi(v);
        else if (a == "--methods") {
            if (!parse_list(v, &o.methods)) return usage();
        } else if (a == "--sizes") {
            if (!parse_sizes(v, &o.sizes)) return usage();
        } else if (a == "--module")
            o.module = quarv_test::Widen(v);
        else
            return usage();
        ++i;
    }
    if (o.frames < 1 || o.rounds < 1) return usage();
    if (o.module.empty()) o.module = quarv_test::WindowsPath(QUARV_MODULE_PATH);

    quarv_test::ComScope com;
    if (FAILED(com.result())) return std::fprintf(stderr, "COM does not start\n"), 1;
    HMODULE module = LoadLibraryW(o.module.c_str());
    if (!module)
        return std::fprintf(stderr, "cannot load quarv.ax (error %lu)\n", GetLastError()), 1;
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // Through void*: FARPROC and the entry point's type are unrelated.
    auto get_class_object = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    if (!get_class_object ||
        FAILED(get_class_object(CLSID_ConverterFilter, IID_IClassFactory, factory.put_void())))
        return std::fprintf(stderr, "quarv.ax has no class object for the filter\n"), 1;

    std::printf("%d frames per measurement (%d distinct), %d rounds; times are per frame\n",
                o.frames, kDistinctFrames, o.rounds);
    std::vector<Row> rows;
    for (const Size& size : o.sizes) {
        rows.push_back(Row(size, Row::copy));
        rows.push_back(Row(size, Row::allocator));
        rows.push_back(Row(size, Row::bare));
        rows.push_back(Row(size, Row::pass_through));
        for (uint32_t m : o.methods) rows.push_back(Row(size, Row::method, m));
    }
    std::vector<std::vector<uint8_t>> frames;
    Size framed = {0, 0};
    for (int round = 0; round < o.rounds; ++round) {
        for (Row& row : rows) {
            if (row.size.w != framed.w || row.size.h != framed.h) {
                frames = make_frames(row.size.w, row.size.h);
                framed = row.size;
            }
            const char* name = row.kind == Row::copy        ? "(copy of a frame)"
                               : row.kind == Row::allocator ? "(allocator trip)"
                               : row.kind == Row::bare      ? "(source -> null)"
                               : row.kind == Row::pass_through
                                   ? "(pass-through)"
                                   : quarv::kMethodDescriptions[row.index].name;
            double kernel_cpu = 0;
            if (row.kind != Row::bare && row.kind != Row::pass_through) {
                const double cpu_start = thread_cpu_seconds();
                const long output_bytes = long(quarv::output_frame_bytes(row.size.w, row.size.h));
                const std::vector<double> k =
                    row.kind == Row::copy ? time_copy(frames, o.frames)
                    : row.kind == Row::allocator
                        ? time_allocator(output_bytes, o.frames)
                        : time_kernel(row.size, frames, o.frames, row.index, false);
                if (k.empty()) return std::fprintf(stderr, "%s: failed\n", name), 1;
                kernel_cpu = (thread_cpu_seconds() - cpu_start) / sum(k);
                row.kernel.push_back(sum(k) / o.frames);
                row.kernel_typical.push_back(median(k));
                if (row.kind == Row::method)
                    row.chain_typical.push_back(
                        median(time_kernel(row.size, frames, o.frames, row.index, true)));
            }
            std::pair<double, double> graph_spread;
            double graph_cpu = 0;
            long graph_drawn = -1;
            PassThrough::Parts parts;
            if (row.kind != Row::copy && row.kind != Row::allocator) {
                const GraphResult g = time_graph(
                    row.size, frames, o.frames, row.kind == Row::method ? factory.get() : nullptr,
                    row.index, row.kind == Row::pass_through ? &parts : nullptr);
                if (g.seconds < 0) {
                    std::fprintf(stderr, "%dx%d %s: %s\n", row.size.w, row.size.h, name,
                                 g.error.c_str());
                    return 1;
                }
                if (g.drawn >= 0 && g.drawn != o.frames)
                    std::fprintf(stderr, "warning: the renderer drew %ld of %d frames\n", g.drawn,
                                 o.frames);
                row.graph.push_back(g.seconds / o.frames);
                row.graph_typical.push_back(median(g.frames));
                graph_spread = {quantile(g.frames, 0.1), quantile(g.frames, 0.9)};
                graph_cpu = g.cpu / g.seconds;
                graph_drawn = g.drawn;
            }
            std::printf("round %d  %4dx%-4d  %-18s", round + 1, row.size.w, row.size.h, name);
            if (!row.kernel.empty())
                std::printf("  %s %8.1f us (median %8.1f; busy %3.0f%%)",
                            row.kind == Row::method ? "kernel" : "time  ", row.kernel.back() * 1e6,
                            row.kernel_typical.back() * 1e6, 100 * kernel_cpu);
            if (!row.graph.empty())
                std::printf(
                    "  graph %8.1f us (frames: median %8.1f, 10%% %8.1f, 90%% %8.1f; thread busy "
                    "%3.0f%%)",
                    row.graph.back() * 1e6, row.graph_typical.back() * 1e6,
                    graph_spread.first * 1e6, graph_spread.second * 1e6, 100 * graph_cpu);
            if (graph_drawn >= 0) std::printf("  drawn %ld", graph_drawn);
            if (row.kind == Row::pass_through) {
                row.acquire_typical.push_back(median(parts.acquire));
                row.release_typical.push_back(median(parts.release));
                std::printf("  output sample: acquired %6.1f us, delivered+released %6.1f us",
                            row.acquire_typical.back() * 1e6, row.release_typical.back() * 1e6);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }

    std::printf(
        "\nBest of %d rounds, %d frames each; us = microseconds per frame.\n"
        "kernel: the conversion step alone; graph: Run to EC_COMPLETE; overhead = graph - kernel.\n"
        "med: the median frame of a run (robust to other load). copy+kernel: each frame copied "
        "into\n"
        "one input buffer, then converted (the graph's memory traffic without the graph).\n"
        "shell = graph - (copy+kernel) - (source -> null - memcpy), medians: quarv's pins and "
        "samples;\n"
        "for the pass-through (no kernel), its graph's median frame less source -> null's. Each "
        "round's\n"
        "shell comes from that round's medians (a change of load between rounds stays out of "
        "it);\n"
        "the table gives the rounds' median shell and [least..greatest].\n\n",
        o.rounds, o.frames);
    std::printf("%-9s %-2s %-17s | %7s %7s %8s %8s %8s %7s | %8s %8s %8s %8s\n", "", "", "",
                "kernel", "graph", "kernel", "graph", "overhead", "", "kernel", "copy+", "graph",
                "shell");
    std::printf("%-9s %-2s %-17s | %7s %7s %8s %8s %8s %7s | %8s %8s %8s %8s\n", "size", "m",
                "method", "fps", "fps", "us", "us", "us", "%", "med us", "kern us", "med us", "us");
    const Row* copy_row = nullptr;
    const Row* bare_row = nullptr;
    // Per round: the row's median frame less the bare graph's, and for a
    // method also less the part of copy+kernel that is not the bare graph's
    // copy.
    auto shell_of = [&](const Row& row) {
        std::vector<double> v;
        for (std::size_t r = 0; r < row.graph_typical.size(); ++r) {
            double x = row.graph_typical[r] - bare_row->graph_typical[r];
            if (row.kind == Row::method) x -= row.chain_typical[r] - copy_row->kernel_typical[r];
            v.push_back(x * 1e6);
        }
        return spread_of(v);
    };
    for (const Row& row : rows) {
        char size_text[24];
        std::snprintf(size_text, sizeof size_text, "%dx%d", row.size.w, row.size.h);
        if (row.kind == Row::allocator) {
            std::printf("%-9s %-2s %-17s | %7s %7s %8.1f %8s %8s %7s | %8.1f %8s %8s %8s\n",
                        size_text, "-", "allocator trip", "-", "-", best(row.kernel) * 1e6, "-",
                        "-", "-", best(row.kernel_typical) * 1e6, "-", "-", "-");
            continue;
        }
        if (row.kind == Row::copy) {
            copy_row = &row;
            std::printf("%-9s %-2s %-17s | %7s %7s %8.1f %8s %8s %7s | %8.1f %8s %8s %8s\n",
                        size_text, "-", "memcpy of a frame", "-", "-", best(row.kernel) * 1e6, "-",
                        "-", "-", best(row.kernel_typical) * 1e6, "-", "-", "-");
            continue;
        }
        const double g = best(row.graph) * 1e6, gt = best(row.graph_typical) * 1e6;
        if (row.kind == Row::bare) {
            bare_row = &row;
            std::printf("%-9s %-2s %-17s | %7s %7.0f %8s %8.1f %8s %7s | %8s %8s %8.1f %8s\n",
                        size_text, "-", "source -> null", "-", 1e6 / g, "-", g, "-", "-", "-", "-",
                        gt, "-");
            continue;
        }
        const Spread shell = shell_of(row);
        if (row.kind == Row::pass_through) {
            std::printf(
                "%-9s %-2s %-17s | %7s %7.0f %8s %8.1f %8s %7s | %8s %8s %8.1f %8.1f "
                "[%.1f..%.1f]\n",
                size_text, "-", "pass-through", "-", 1e6 / g, "-", g, "-", "-", "-", "-", gt,
                shell.median, shell.low, shell.high);
            continue;
        }
        const double k = best(row.kernel) * 1e6, kt = best(row.kernel_typical) * 1e6;
        const double ct = best(row.chain_typical) * 1e6;
        std::printf(
            "%-9s %-2u %-17s | %7.0f %7.0f %8.1f %8.1f %8.1f %6.1f%% | %8.1f %8.1f %8.1f %8.1f "
            "[%.1f..%.1f]\n",
            size_text, row.index, quarv::kMethodDescriptions[row.index].name, 1e6 / k, 1e6 / g, k,
            g, g - k, 100 * (g - k) / k, kt, ct, gt, shell.median, shell.low, shell.high);
    }
    std::printf(
        "\nInside the pass-through's Receive, median frames, the rounds' median "
        "[least..greatest]:\n");
    for (const Row& row : rows) {
        if (row.kind != Row::pass_through) continue;
        const Spread acquired = spread_of(row.acquire_typical),
                     released = spread_of(row.release_typical);
        std::vector<double> both;
        for (std::size_t r = 0; r < row.acquire_typical.size(); ++r)
            both.push_back((row.acquire_typical[r] + row.release_typical[r]) * 1e6);
        const Spread trip = spread_of(both);
        std::printf(
            "%dx%d: output sample acquired %.1f [%.1f..%.1f] us, delivered and released %.1f "
            "[%.1f..%.1f] us;\n  together %.1f us, of the kernel's median frame:",
            row.size.w, row.size.h, acquired.median * 1e6, acquired.low * 1e6, acquired.high * 1e6,
            released.median * 1e6, released.low * 1e6, released.high * 1e6, trip.median);
        for (const Row& m : rows)
            if (m.kind == Row::method && m.size.w == row.size.w && m.size.h == row.size.h)
                std::printf(" method %u %.0f%%", m.index,
                            100 * trip.median / (spread_of(m.kernel_typical).median * 1e6));
        std::printf("\n");
    }
    factory.reset();
    return 0;
}
