// ConverterFilter when its memory runs out, in a graph of Wine's filter graph
// manager (test source -> converter -> test sink), the failures injected
// through the filter's platform seam: the HistoryBuffer allocation failing at
// connection (the allocator negotiation), when streaming starts, and when a
// type change carried by a sample needs a larger one. The filter refuses what
// it cannot do, writes nothing it has no room for, and works again once
// memory is there.
#include <windows.h>
#include <control.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "dshow/media_type.h"
#include "stress_support.h"

namespace quarv::test {
namespace {

// Allocations to fail before the next one succeeds; -1: all of them.
std::atomic<int> g_fail_next{0};
std::atomic<int> g_failed{0};
decltype(&VirtualAlloc) g_inner_alloc = nullptr;  // the fixture's guarded pages

LPVOID WINAPI page_alloc_with_faults(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
    int left = g_fail_next.load();
    if (left < 0 || (left > 0 && g_fail_next.compare_exchange_strong(left, left - 1))) {
        ++g_failed;
        return nullptr;
    }
    return g_inner_alloc(address, size, type, protect);
}

class FaultyMemory : public StressGraph {
  protected:
    void SetUp() override {
        StressGraph::SetUp();
        g_inner_alloc = converter_filter_platform().page_alloc;
        converter_filter_platform().page_alloc = page_alloc_with_faults;
        g_fail_next = 0;
        g_failed = 0;
    }
    void TearDown() override {
        g_fail_next = 0;
        StressGraph::TearDown();  // the platform as it was before the test
    }
    // The engine's conversion of frames streamed from a zeroed history.
    void ExpectStreamConverts(int32_t in_width, int32_t out_width, int32_t h, int32_t w,
                              uint32_t seed) {
        EngineModel model;
        model.reset(geometry_of(in_width, out_width, h, w));
        sink_->clear_frames();
        for (uint32_t i = 0; i < 3; ++i) {
            const std::vector<uint8_t> frame = random_yv12(in_width, h, seed + i);
            ASSERT_EQ(source_->Push(frame), S_OK);
            std::vector<ReceivedFrame> got = sink_->frames();
            sink_->clear_frames();
            ASSERT_EQ(got.size(), 1u) << "frame " << i;
            EngineModel::Result r = model.convert(frame, 15, KernelParams{32, 32, 0});
            EXPECT_TRUE(converted_rows_equal(got[0], r.out, model.geometry())) << "frame " << i;
            model.accept(std::move(r));
        }
    }
};

// Both allocator negotiations of one output connection (the sink's allocator,
// then the pin's own) need a HistoryBuffer; failing one or both of them.
struct ConnectCase {
    const char* name;
    int failures;  // allocations failed, -1: all
    bool connects;
};
void PrintTo(const ConnectCase& c, std::ostream* os) {
    *os << c.name;
}

class HistoryAtConnection : public FaultyMemory, public testing::WithParamInterface<ConnectCase> {};

TEST_P(HistoryAtConnection, RefusedWithoutBufferAndUsableOnceMemoryIsThere) {
    const ConnectCase& c = GetParam();
    const int32_t w = 32, h = 16;
    AM_MEDIA_TYPE in = make_video_type(VideoType{false, false, w, h});
    source_ = ComPtr<TestSource>::attach(TestSource::Create(in, long(input_frame_bytes(w, h))));
    dshow::FreeMediaType(in);
    sink_ = ComPtr<TestSink>::attach(TestSink::Create());
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph_.put_void()),
              S_OK);
    ASSERT_EQ(graph_->AddFilter(source_.get(), L"source"), S_OK);
    ASSERT_EQ(graph_->AddFilter(converter_->base(), L"quarv"), S_OK);
    ASSERT_EQ(graph_->AddFilter(sink_.get(), L"sink"), S_OK);
    ASSERT_EQ(graph_->QueryInterface(IID_IMediaControl, control_.put_void()), S_OK);
    ASSERT_EQ(graph_->ConnectDirect(source_->pin(), filter()->input_pin(), nullptr), S_OK);
    ASSERT_EQ(settings()->SetMethod(15), S_OK);

    g_fail_next = c.failures;
    const HRESULT hr = graph_->ConnectDirect(filter()->output_pin(), sink_->pin(), nullptr);
    g_fail_next = 0;
    EXPECT_GE(g_failed.load(), 1);
    if (c.connects) {
        ASSERT_EQ(hr, S_OK);
        EXPECT_NE(filter()->output_pin()->allocator(), sink_->allocator())
            << "the second negotiation, with the pin's own allocator, stands";
    } else {
        // The pin reports the failed negotiation as a refused connection.
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        EXPECT_FALSE(filter()->output_pin()->IsConnected());
        EXPECT_EQ(filter()->history(), nullptr) << "no HistoryBuffer after E_OUTOFMEMORY";
        // Memory back: the next negotiation succeeds.
        graph_->Disconnect(filter()->output_pin());
        graph_->Disconnect(sink_->pin());
        ASSERT_EQ(graph_->ConnectDirect(filter()->output_pin(), sink_->pin(), nullptr), S_OK);
    }
    ASSERT_NE(filter()->history(), nullptr);
    EXPECT_EQ(filter()->history_size(), std::size_t(w * h + 16));
    ASSERT_TRUE(SUCCEEDED(Run()));
    ExpectStreamConverts(w, w, h, w, 40);
    EXPECT_EQ(filter()->skipped_frames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, HistoryAtConnection,
                         testing::Values(ConnectCase{"first_negotiation_fails", 1, true},
                                         ConnectCase{"both_negotiations_fail", -1, false}),
                         [](const testing::TestParamInfo<ConnectCase>& info) {
                             return std::string(info.param.name);
                         });

// A larger input row carried by a sample needs a larger HistoryBuffer. While
// none can be had, the old one stays and its frames are skipped and counted
// (nothing written past the old buffer, which ends at an inaccessible page);
// a start needs the larger one and fails without it; with memory back, the
// next start brings it and the frames convert from a zeroed history.
TEST_F(FaultyMemory, HistoryGrowthFailingSkipsFramesUntilAStartWithMemory) {
    const int32_t w = 32, h = 16, stride = 48;
    VideoType out{false, true, stride, h, {}, {0, 0, w, h}};
    Build(VideoType{false, false, w, h}, &out, long(input_frame_bytes(stride, h)));
    ASSERT_EQ(settings()->SetMethod(15), S_OK);
    ASSERT_TRUE(SUCCEEDED(Run()));
    const std::size_t small = std::size_t(w * h + 16);
    ASSERT_EQ(filter()->history_size(), small);
    ASSERT_EQ(source_->Push(random_yv12(w, h, 1)), S_OK);
    ASSERT_EQ(sink_->frames().size(), 1u);

    g_fail_next = -1;
    VideoType wider{true, false, stride, h, {0, 0, w, h}};
    AM_MEDIA_TYPE wider_type = make_video_type(wider);
    EXPECT_EQ(source_->Push(random_yv12(stride, h, 2), &wider_type), S_OK)
        << "a skipped frame does not stop the stream";
    dshow::FreeMediaType(wider_type);
    EXPECT_EQ(source_->Push(random_yv12(stride, h, 3)), S_OK);
    EXPECT_EQ(sink_->frames().size(), 1u) << "nothing delivered without room";
    EXPECT_EQ(filter()->skipped_frames(), 2u);
    EXPECT_EQ(filter()->history_size(), small) << "the old buffer stays";
    EXPECT_EQ(filter()->geometry().in_width, stride) << "the input's type is in force";

    ASSERT_TRUE(SUCCEEDED(Stop()));
    EXPECT_TRUE(FAILED(control_->Pause())) << "a start without the larger buffer";
    Stop();
    EXPECT_EQ(filter()->history_size(), small);

    g_fail_next = 0;
    ASSERT_TRUE(SUCCEEDED(Run()));
    ASSERT_EQ(State(), State_Running);
    EXPECT_GE(filter()->history_size(), std::size_t(stride * h + 16));
    ExpectStreamConverts(stride, stride, h, w, 60);
    EXPECT_EQ(filter()->skipped_frames(), 2u);
    std::printf("memory faults: %d page allocations failed\n", g_failed.load());
}

}  // namespace
}  // namespace quarv::test
