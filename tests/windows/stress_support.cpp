#include "stress_support.h"

#include <uuids.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "dshow/media_type.h"

namespace quarv::test {

namespace {

std::atomic<long> g_guarded_allocated{0};
std::atomic<long> g_guarded_freed{0};

// Committed pages (zero-filled, as the filter relies on) with one more page
// after them left inaccessible; the buffer handed out ends at that page.
LPVOID WINAPI guarded_page_alloc(LPVOID, SIZE_T size, DWORD, DWORD) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const SIZE_T page = info.dwPageSize;
    const SIZE_T pages = (size + page - 1) / page + 1;
    BYTE* base = static_cast<BYTE*>(
        VirtualAlloc(nullptr, pages * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!base) return nullptr;
    DWORD old = 0;
    if (!VirtualProtect(base + (pages - 1) * page, page, PAGE_NOACCESS, &old)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    ++g_guarded_allocated;
    return base + (pages - 1) * page - size;
}

BOOL WINAPI guarded_page_free(LPVOID address, SIZE_T, DWORD) {
    MEMORY_BASIC_INFORMATION info = {};
    if (!VirtualQuery(address, &info, sizeof info)) return FALSE;
    ++g_guarded_freed;
    return VirtualFree(info.AllocationBase, 0, MEM_RELEASE);
}

}  // namespace

GuardedHistoryPages::GuardedHistoryPages() : saved_(converter_filter_platform()) {
    converter_filter_platform().page_alloc = guarded_page_alloc;
    converter_filter_platform().page_free = guarded_page_free;
}

GuardedHistoryPages::~GuardedHistoryPages() {
    converter_filter_platform() = saved_;
}

long GuardedHistoryPages::allocated() {
    return g_guarded_allocated.load();
}
long GuardedHistoryPages::freed() {
    return g_guarded_freed.load();
}

Watchdog::Watchdog(const char* what, std::chrono::seconds limit) {
    thread_ = std::thread([this, what, limit] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: %s did not finish within %lld s (deadlock?)\n", what,
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
    });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void EngineModel::reset(const FrameGeometry& g) {
    geometry_ = g;
    history_.assign(std::size_t(required_history_bytes(g)), 0);
}

void EngineModel::change(const FrameGeometry& g) {
    if (g.in_width != geometry_.in_width || g.in_height != geometry_.in_height)
        reset(g);
    else
        geometry_ = g;
}

StepResult EngineModel::check(std::size_t src_size, std::size_t dst_size) const {
    FrameBuffers b;
    static uint8_t any;
    b.dst = &any;
    b.dst_size = dst_size;
    b.src = &any;
    b.src_size = src_size;
    b.history = &any;
    b.history_size = history_.size();
    return check_frame(b, geometry_);
}

EngineModel::Result EngineModel::convert(const std::vector<uint8_t>& frame, uint32_t method,
                                         const KernelParams& params) const {
    Result r;
    r.out.assign(std::size_t(required_output_bytes(geometry_)), 0);
    r.history = history_;
    FrameBuffers b;
    b.dst = r.out.data();
    b.dst_size = r.out.size();
    b.src = frame.data();
    b.src_size = frame.size();
    b.history = r.history.data();
    b.history_size = r.history.size();
    EXPECT_EQ(run_conversion_step(b, geometry_, method, params), StepResult::ok);
    return r;
}

FrameGeometry geometry_of(int32_t in_width, int32_t out_width, int32_t height,
                          int32_t effective_width) {
    FrameGeometry g;
    g.in_width = in_width;
    g.out_width = out_width;
    g.in_height = g.out_height = height;
    g.in_effective_width = g.out_effective_width = effective_width;
    return g;
}

bool converted_rows_equal(const ReceivedFrame& got, const std::vector<uint8_t>& expected,
                          const FrameGeometry& g) {
    const std::size_t row = 2 * std::size_t(g.out_width);
    const std::size_t converted = 4 * std::size_t(g.in_width >> 1);
    if (got.data_length != long(row * std::size_t(g.out_height))) return false;
    if (got.bytes.size() < expected.size() || !got.sync_point) return false;
    for (int32_t y = 0; y < g.in_height; ++y)
        if (std::memcmp(&got.bytes[y * row], &expected[y * row], converted) != 0) return false;
    return true;
}

void StressGraph::SetUp() {
    FilterTest::SetUp();
    guard_ = std::make_unique<GuardedHistoryPages>();
    converter_ = std::make_unique<FilterHandle>();
}

void StressGraph::TearDown() {
    if (control_) control_->Stop();
    control_.reset();
    graph_.reset();
    source_.reset();
    sink_.reset();
    converter_.reset();
    guard_.reset();
    FilterTest::TearDown();
}

void StressGraph::Build(const VideoType& input, const VideoType* output, long buffer_size) {
    AM_MEDIA_TYPE in = make_video_type(input);
    if (buffer_size == 0) buffer_size = long(input_frame_bytes(input.width, input.height));
    source_ = ComPtr<TestSource>::attach(TestSource::Create(in, buffer_size));
    dshow::FreeMediaType(in);
    sink_ = ComPtr<TestSink>::attach(TestSink::Create());
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph_.put_void()),
              S_OK);
    ASSERT_EQ(graph_->AddFilter(source_.get(), L"source"), S_OK);
    ASSERT_EQ(graph_->AddFilter(converter_->base(), L"quarv"), S_OK);
    ASSERT_EQ(graph_->AddFilter(sink_.get(), L"sink"), S_OK);
    ASSERT_EQ(graph_->ConnectDirect(source_->pin(), filter()->input_pin(), nullptr), S_OK);
    if (output) {
        AM_MEDIA_TYPE out = make_video_type(*output);
        const HRESULT hr = graph_->ConnectDirect(filter()->output_pin(), sink_->pin(), &out);
        dshow::FreeMediaType(out);
        ASSERT_EQ(hr, S_OK);
    } else {
        ASSERT_EQ(graph_->ConnectDirect(filter()->output_pin(), sink_->pin(), nullptr), S_OK);
    }
    ASSERT_EQ(graph_->QueryInterface(IID_IMediaControl, control_.put_void()), S_OK);
}

HRESULT StressGraph::Reconnect(const VideoType& output) {
    HRESULT hr = Stop();
    if (FAILED(hr)) return hr;
    hr = graph_->Disconnect(filter()->output_pin());
    if (FAILED(hr)) return hr;
    hr = graph_->Disconnect(sink_->pin());
    if (FAILED(hr)) return hr;
    AM_MEDIA_TYPE out = make_video_type(output);
    hr = graph_->ConnectDirect(filter()->output_pin(), sink_->pin(), &out);
    dshow::FreeMediaType(out);
    return hr;
}

HRESULT StressGraph::Run() {
    return control_->Run();
}
HRESULT StressGraph::Pause() {
    return control_->Pause();
}
HRESULT StressGraph::Stop() {
    return control_->Stop();
}

OAFilterState StressGraph::State() {
    OAFilterState state = State_Stopped;
    control_->GetState(5000, &state);
    return state;
}

void StressGraph::AttachToNextOutputSample(const VideoType& type) {
    AM_MEDIA_TYPE mt = make_video_type(type);
    sink_->allocator()->AttachToNextSample(mt);
    dshow::FreeMediaType(mt);
}

}  // namespace quarv::test
