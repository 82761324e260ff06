// ConverterFilter streaming in a graph of Wine's filter graph manager, between
// our test source (YV12) and test sink (YUY2): every delivered frame must be
// the engine's own conversion of the same input, with the settings and the
// geometry in force, whatever downstream asks or attaches meanwhile.
#include <windows.h>
#include <control.h>
#include <evcode.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dshow/media_type.h"
#include "engine/conversion_step.h"
#include "engine/method_table.h"
#include "filter_test_support.h"
#include "streaming_support.h"

namespace quarv::test {
namespace {

// The engine's conversion of a stream of frames, with a history of its own
// that starts zeroed, as the filter's does when streaming starts.
class EngineModel {
  public:
    void reset(const FrameGeometry& g) {
        geometry_ = g;
        history_.assign(std::size_t(required_history_bytes(g)), 0);
    }
    std::vector<uint8_t> convert(const std::vector<uint8_t>& frame, uint32_t method,
                                 const KernelParams& params = {32, 32, 0}) {
        std::vector<uint8_t> out(std::size_t(required_output_bytes(geometry_)), 0);
        FrameBuffers b;
        b.dst = out.data();
        b.dst_size = out.size();
        b.src = frame.data();
        b.src_size = frame.size();
        b.history = history_.data();
        b.history_size = history_.size();
        EXPECT_EQ(run_conversion_step(b, geometry_, method, params), StepResult::ok);
        return out;
    }
    const FrameGeometry& geometry() const { return geometry_; }

  private:
    FrameGeometry geometry_;
    std::vector<uint8_t> history_;
};

FrameGeometry geometry_of(int32_t in_width, int32_t out_width, int32_t height) {
    FrameGeometry g;
    g.in_width = in_width;
    g.out_width = out_width;
    g.in_height = g.out_height = height;
    return g;
}

// The converted part of every row (4 * (in_width >> 1) bytes); the rest of a
// wider output row is not written by the filter.
void expect_converted_rows(const ReceivedFrame& got, const std::vector<uint8_t>& expected,
                           const FrameGeometry& g, const char* what) {
    ASSERT_EQ(got.data_length, long(2 * g.out_width * g.out_height)) << what;
    ASSERT_GE(got.bytes.size(), expected.size()) << what;
    EXPECT_TRUE(got.sync_point) << what;
    const std::size_t row = 2 * std::size_t(g.out_width);
    const std::size_t converted = 4 * std::size_t(g.in_width >> 1);
    for (int32_t y = 0; y < g.in_height; ++y) {
        if (std::memcmp(&got.bytes[y * row], &expected[y * row], converted) != 0) {
            ADD_FAILURE() << what << ": row " << y << " differs";
            return;
        }
    }
}

class FilterStreaming : public FilterTest {
  protected:
    void SetUp() override {
        FilterTest::SetUp();
        converter_ = std::make_unique<FilterHandle>();
    }
    // Source of input_type, converter, sink; the output connected with
    // output_type when given, else with the filter's own proposal.
    void Build(const VideoType& input, const VideoType* output = nullptr, long buffer_size = 0) {
        AM_MEDIA_TYPE in = make_video_type(input);
        if (buffer_size == 0) buffer_size = long(input_frame_bytes(input.width, input.height));
        source_ = ComPtr<TestSource>::attach(TestSource::Create(in, buffer_size));
        dshow::FreeMediaType(in);
        sink_ = ComPtr<TestSink>::attach(TestSink::Create());
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGraphBuilder, graph_.put_void()),
                  S_OK);
        ASSERT_EQ(graph_->AddFilter(source_.get(), L"source"), S_OK);
        ASSERT_EQ(graph_->AddFilter(converter_->base(), L"quarv"), S_OK);
        ASSERT_EQ(graph_->AddFilter(sink_.get(), L"sink"), S_OK);
        ASSERT_EQ(graph_->ConnectDirect(source_->pin(), converter_->filter()->input_pin(), nullptr),
                  S_OK);
        if (output) {
            AM_MEDIA_TYPE out = make_video_type(*output);
            ASSERT_EQ(graph_->ConnectDirect(converter_->filter()->output_pin(), sink_->pin(), &out),
                      S_OK);
            dshow::FreeMediaType(out);
        } else {
            ASSERT_EQ(
                graph_->ConnectDirect(converter_->filter()->output_pin(), sink_->pin(), nullptr),
                S_OK);
        }
        ASSERT_EQ(graph_->QueryInterface(IID_IMediaControl, control_.put_void()), S_OK);
    }
    void Run() {
        ASSERT_TRUE(SUCCEEDED(control_->Run()));
        OAFilterState state = State_Stopped;
        ASSERT_EQ(control_->GetState(5000, &state), S_OK);
        ASSERT_EQ(state, State_Running);
    }
    void Stop() { ASSERT_TRUE(SUCCEEDED(control_->Stop())); }
    // The first parameters of the events of this code the application has
    // not yet taken from the graph (IMediaEvent); the others are dropped.
    std::vector<LONG_PTR> GraphEvents(long wanted) {
        std::vector<LONG_PTR> found;
        ComPtr<IMediaEvent> events;
        EXPECT_EQ(graph_->QueryInterface(IID_IMediaEvent, events.put_void()), S_OK);
        if (!events) return found;
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            if (code == wanted) {
                found.push_back(p1);
                EXPECT_EQ(p2, 0) << "EC_ERRORABORT's second parameter";
            }
            events->FreeEventParams(code, p1, p2);
        }
        return found;
    }
    // What a video renderer does to ask for another format.
    void AttachToNextOutputSample(const VideoType& type) {
        AM_MEDIA_TYPE mt = make_video_type(type);
        sink_->allocator()->AttachToNextSample(mt);
        dshow::FreeMediaType(mt);
    }
    void TearDown() override {
        if (control_) control_->Stop();
        control_.reset();
        graph_.reset();
        source_.reset();
        sink_.reset();
        converter_.reset();
        FilterTest::TearDown();
    }

    // Made after the fixture's set-up, so that its settings go to the test's key.
    std::unique_ptr<FilterHandle> converter_;
    ComPtr<TestSource> source_;
    ComPtr<TestSink> sink_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
};

TEST_F(FilterStreaming, EveryMethodDeliversTheEnginesConversion) {
    const int32_t w = 64, h = 32;
    Build(VideoType{false, false, w, h});
    Run();
    EngineModel model;
    model.reset(geometry_of(w, w, h));
    EXPECT_EQ(converter_->filter()->geometry().in_width, w);
    std::vector<std::vector<uint8_t>> expected;
    uint32_t seed = 1;
    for (uint32_t method = 0; method < uint32_t(kMethodCount); ++method) {
        // The change applies from the next frame on; the history area runs on
        // through the stream, used by the field-adaptive methods only.
        ASSERT_EQ(converter_->settings()->SetMethod(method), S_OK);
        for (int i = 0; i < 3; ++i) {
            const std::vector<uint8_t> frame = random_yv12(w, h, seed++);
            ASSERT_EQ(source_->Push(frame), S_OK);
            expected.push_back(model.convert(frame, method));
        }
    }
    Stop();
    const std::vector<ReceivedFrame> got = sink_->frames();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::string what =
            "method " + std::to_string(i / 3) + " frame " + std::to_string(i % 3);
        expect_converted_rows(got[i], expected[i], model.geometry(), what.c_str());
        EXPECT_EQ(got[i].bytes, expected[i]) << what << ": whole frame";
    }
    EXPECT_EQ(converter_->filter()->skipped_frames(), 0u);
}

TEST_F(FilterStreaming, ThresholdsAndDisplayModeReachTheFieldAdaptiveKernels) {
    const int32_t w = 48, h = 24;
    Build(VideoType{true, false, w, h});
    Run();
    EngineModel model;
    model.reset(geometry_of(w, w, h));
    ASSERT_EQ(converter_->settings()->SetMethod(15), S_OK);
    ASSERT_EQ(converter_->settings()->SetFieldThreshold(0), S_OK);
    ASSERT_EQ(converter_->settings()->SetFrameThreshold(200), S_OK);
    ASSERT_EQ(converter_->settings()->SetDisplayMode(1), S_OK);
    std::vector<std::vector<uint8_t>> expected;
    for (uint32_t i = 0; i < 4; ++i) {
        const std::vector<uint8_t> frame = random_yv12(w, h, 100 + i);
        ASSERT_EQ(source_->Push(frame), S_OK);
        expected.push_back(model.convert(frame, 15, {0, 200, 1}));
    }
    const std::vector<ReceivedFrame> got = sink_->frames();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].bytes, expected[i]) << i;
}

TEST_F(FilterStreaming, WiderOutputRowLeavesItsTailAndReportsFullLength) {
    const int32_t w = 720, h = 480, stride = 768;
    VideoType out{false, true, stride, h};
    out.target = RECT{0, 0, w, h};
    Build(VideoType{false, false, w, h}, &out);
    const FrameGeometry g = converter_->filter()->geometry();
    EXPECT_EQ(g.in_width, w);
    EXPECT_EQ(g.out_width, stride);
    Run();
    EngineModel model;
    model.reset(geometry_of(w, stride, h));
    std::vector<std::vector<uint8_t>> expected;
    for (uint32_t method : {0u, 9u, 14u}) {
        converter_->settings()->SetMethod(method);
        const std::vector<uint8_t> frame = random_yv12(w, h, 7 + method);
        ASSERT_EQ(source_->Push(frame), S_OK);
        expected.push_back(model.convert(frame, method));
    }
    const std::vector<ReceivedFrame> got = sink_->frames();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].data_length, 737280);
        expect_converted_rows(got[i], expected[i], model.geometry(), "768-pixel row");
    }
}

TEST_F(FilterStreaming, StopAndRunAgainClearsTheHistory) {
    const int32_t w = 32, h = 16;
    Build(VideoType{false, false, w, h});
    // Moving pairs marked: a frame after itself shows no motion, a frame
    // after a cleared history moves everywhere.
    converter_->settings()->SetMethod(14);
    converter_->settings()->SetDisplayMode(2);
    const KernelParams params = {32, 32, 2};
    const std::vector<uint8_t> a = random_yv12(w, h, 11), b = a;
    EngineModel carried, fresh;
    carried.reset(geometry_of(w, w, h));
    fresh.reset(geometry_of(w, w, h));
    carried.convert(a, 14, params);
    const std::vector<uint8_t> b_after_a = carried.convert(b, 14, params);
    const std::vector<uint8_t> b_alone = fresh.convert(b, 14, params);
    ASSERT_NE(b_after_a, b_alone) << "the frames must show whether history was kept";

    Run();
    ASSERT_EQ(source_->Push(a), S_OK);
    Stop();
    Run();
    ASSERT_EQ(source_->Push(b), S_OK);
    Stop();
    const std::vector<ReceivedFrame> got = sink_->frames();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].bytes, b_alone);
    const uint8_t* history = converter_->filter()->history();
    ASSERT_NE(history, nullptr);
    for (int32_t i = 0; i < w * h; ++i) ASSERT_EQ(history[i], 0) << "area cleared at stop";
}

// Frames pushed in order: 'D' fits, 'x' is one byte short. Per delivered
// frame its discontinuity flag ('!' set, '.' not).
std::string PushFrames(TestSource* source, TestSink* sink, int32_t w, int32_t h,
                       const std::string& frames) {
    const std::vector<uint8_t> frame = random_yv12(w, h, 3);
    for (char c : frames) {
        const long length = c == 'D' ? long(frame.size()) : long(frame.size()) - 1;
        EXPECT_EQ(source->Push(frame, nullptr, length), S_OK) << "a dropped frame goes on";
    }
    std::string marks;
    for (const ReceivedFrame& got : sink->frames()) marks += got.discontinuity ? '!' : '.';
    return marks;
}

TEST_F(FilterStreaming, InputShorterThanTheFrameIsSkippedAndTheNextFrameMarked) {
    const int32_t w = 32, h = 16;
    Build(VideoType{false, false, w, h});
    Run();
    EXPECT_EQ(PushFrames(source_.get(), sink_.get(), w, h, "DxDDxxD"), ".!.!");
    EXPECT_EQ(converter_->filter()->skipped_frames(), 3u);
    Stop();
    EXPECT_TRUE(GraphEvents(EC_ERRORABORT).empty());
}

TEST_F(FilterStreaming, ARunOfFramesThatDoNotFitAbortsTheStreamOnce) {
    const int32_t w = 32, h = 16;
    Build(VideoType{false, false, w, h});
    Run();
    const std::string short_run(FrameDrops::kAbortAfterDrops - 1, 'x');
    EXPECT_EQ(PushFrames(source_.get(), sink_.get(), w, h, "D" + short_run + "D"), ".!");
    EXPECT_TRUE(GraphEvents(EC_ERRORABORT).empty()) << "one short of the run";

    sink_->clear_frames();
    const std::string run(FrameDrops::kAbortAfterDrops, 'x');
    EXPECT_EQ(PushFrames(source_.get(), sink_.get(), w, h, run), "");
    EXPECT_EQ(GraphEvents(EC_ERRORABORT), std::vector<LONG_PTR>{LONG_PTR(kFramesDoNotFit)});
    // Once per stream; a frame that fits is still converted.
    EXPECT_EQ(PushFrames(source_.get(), sink_.get(), w, h, run + "D"), "!");
    EXPECT_TRUE(GraphEvents(EC_ERRORABORT).empty());
    // A new stream can report again.
    Stop();
    Run();
    sink_->clear_frames();
    EXPECT_EQ(PushFrames(source_.get(), sink_.get(), w, h, run), "");
    EXPECT_EQ(GraphEvents(EC_ERRORABORT).size(), 1u);
}

TEST_F(FilterStreaming, GoodFramesAreNeverMarkedNorAborted) {
    const int32_t w = 32, h = 16;
    Build(VideoType{false, false, w, h});
    Run();
    const std::string good(3 * FrameDrops::kAbortAfterDrops, 'D');
    EXPECT_EQ(PushFrames(source_.get(), sink_.get(), w, h, good), std::string(good.size(), '.'));
    EXPECT_EQ(converter_->filter()->skipped_frames(), 0u);
    Stop();
    EXPECT_TRUE(GraphEvents(EC_ERRORABORT).empty());
}

TEST_F(FilterStreaming, AttachedOutputTypeOfAnotherHeightIsRefused) {
    const int32_t w = 32, h = 16;
    Build(VideoType{false, false, w, h});
    Run();
    const FrameGeometry before = converter_->filter()->geometry();
    AttachToNextOutputSample(VideoType{false, true, w, h * 2});
    const std::vector<uint8_t> frame = random_yv12(w, h, 4);
    EXPECT_EQ(source_->Push(frame), E_FAIL);
    EXPECT_TRUE(sink_->frames().empty()) << "nothing delivered";
    const FrameGeometry after = converter_->filter()->geometry();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "geometry unchanged";
    // The stream goes on with the types in force.
    EXPECT_EQ(source_->Push(frame), S_OK);
    EngineModel model;
    model.reset(geometry_of(w, w, h));
    ASSERT_EQ(sink_->frames().size(), 1u);
    EXPECT_EQ(sink_->frames()[0].bytes, model.convert(frame, 0));
}

TEST_F(FilterStreaming, AttachedWiderOutputTypeIsUsedFromThatSample) {
    const int32_t w = 32, h = 16;
    VideoType out{false, true, 48, h};
    out.target = RECT{0, 0, w, h};
    // Buffers large enough for the wider type too.
    Build(VideoType{false, false, w, h}, &out);
    Run();
    AttachToNextOutputSample(VideoType{false, true, 40, h, {}, {0, 0, w, h}});
    const std::vector<uint8_t> frame = random_yv12(w, h, 5);
    ASSERT_EQ(source_->Push(frame), S_OK);
    ASSERT_EQ(source_->Push(frame), S_OK);
    EngineModel model;
    model.reset(geometry_of(w, 40, h));
    const std::vector<uint8_t> expected = model.convert(frame, 0);
    const std::vector<ReceivedFrame> got = sink_->frames();
    ASSERT_EQ(got.size(), 2u);
    for (const ReceivedFrame& f : got) expect_converted_rows(f, expected, model.geometry(), "40");
    EXPECT_EQ(converter_->filter()->geometry().out_width, 40);
}

TEST_F(FilterStreaming, OutputSampleTooSmallForAttachedTypeIsSkipped) {
    const int32_t w = 32, h = 16;
    Build(VideoType{false, false, w, h});
    Run();
    // Accepted by the pair check, but the buffers were sized for 32 pixels.
    AttachToNextOutputSample(VideoType{false, true, 64, h, {}, {0, 0, w, h}});
    const std::vector<uint8_t> frame = random_yv12(w, h, 6);
    EXPECT_EQ(source_->Push(frame), S_OK) << "a skipped frame does not stop the stream";
    EXPECT_TRUE(sink_->frames().empty());
    EXPECT_EQ(converter_->filter()->skipped_frames(), 1u);
}

TEST_F(FilterStreaming, QueryAcceptDuringStreamingLeavesTheGeometryAlone) {
    const int32_t w = 64, h = 32;
    Build(VideoType{false, false, w, h});
    Run();
    IPin* output = converter_->filter()->output_pin();
    AM_MEDIA_TYPE taller = make_video_type(VideoType{false, true, w, h * 2});
    VideoType wide{false, true, 1024, h};
    wide.target = RECT{0, 0, w, h};
    AM_MEDIA_TYPE acceptable = make_video_type(wide);
    EXPECT_EQ(output->QueryAccept(&taller), S_FALSE);
    EXPECT_EQ(output->QueryAccept(&acceptable), S_OK);

    // Downstream asking from its own thread while frames stream.
    std::atomic<bool> done{false};
    std::thread asker([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        while (!done) {
            output->QueryAccept(&taller);
            output->QueryAccept(&acceptable);
        }
        CoUninitialize();
    });
    EngineModel model;
    model.reset(geometry_of(w, w, h));
    converter_->settings()->SetMethod(14);
    std::vector<std::vector<uint8_t>> expected;
    for (uint32_t i = 0; i < 20; ++i) {
        const std::vector<uint8_t> frame = random_yv12(w, h, 50 + i);
        EXPECT_EQ(source_->Push(frame), S_OK);
        expected.push_back(model.convert(frame, 14));
    }
    done = true;
    asker.join();
    dshow::FreeMediaType(taller);
    dshow::FreeMediaType(acceptable);
    const std::vector<ReceivedFrame> got = sink_->frames();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].bytes, expected[i]) << i;
    const FrameGeometry g = converter_->filter()->geometry();
    EXPECT_EQ(g.out_width, w);
    EXPECT_EQ(g.out_height, h);
}

TEST_F(FilterStreaming, InputTypeChangeToLargerFrameGrowsTheHistory) {
    const int32_t w = 32, h = 16, stride = 48;
    // A 48-pixel output row showing 32 pixels: takes either input.
    VideoType out{false, true, stride, h};
    out.target = RECT{0, 0, w, h};
    Build(VideoType{false, false, w, h}, &out, long(input_frame_bytes(stride, h)));
    converter_->settings()->SetMethod(15);
    Run();
    EXPECT_EQ(converter_->filter()->history_size(), std::size_t(w * h + 16));

    EngineModel model;
    model.reset(geometry_of(w, stride, h));
    const std::vector<uint8_t> small = random_yv12(w, h, 21);
    ASSERT_EQ(source_->Push(small), S_OK);
    const std::vector<uint8_t> expected_small = model.convert(small, 15);

    // The same picture width in a 48-pixel input row.
    VideoType larger{false, false, stride, h};
    larger.source = RECT{0, 0, w, h};
    AM_MEDIA_TYPE larger_type = make_video_type(larger);
    const std::vector<uint8_t> big = random_yv12(stride, h, 22);
    ASSERT_EQ(source_->Push(big, &larger_type), S_OK);
    dshow::FreeMediaType(larger_type);
    ASSERT_EQ(source_->Push(big), S_OK);

    // A new frame size starts a new history.
    model.reset(geometry_of(stride, stride, h));
    const std::vector<uint8_t> expected_big1 = model.convert(big, 15);
    const std::vector<uint8_t> expected_big2 = model.convert(big, 15);

    const std::vector<ReceivedFrame> got = sink_->frames();
    ASSERT_EQ(got.size(), 3u);
    expect_converted_rows(got[0], expected_small, geometry_of(w, stride, h), "before");
    EXPECT_EQ(got[1].bytes, expected_big1);
    EXPECT_EQ(got[2].bytes, expected_big2);
    EXPECT_GE(converter_->filter()->history_size(), std::size_t(stride * h + 16));
    EXPECT_EQ(converter_->filter()->geometry().in_width, stride);
    EXPECT_EQ(converter_->filter()->skipped_frames(), 0u);
}

// An upstream that changes its layout mid-stream (as a decoder switching to
// NV12 might): each frame is read by its own sample's type, the history runs
// on through the change, and a type the filter cannot read is refused with
// that sample (nothing delivered), the type before it staying in force.
TEST_F(FilterStreaming, InputLayoutChangesMidStreamAreReadByTheirOwnType) {
    const int32_t w = 32, h = 16;
    Build(VideoType{false, false, w, h});
    converter_->settings()->SetMethod(14);
    Run();
    EngineModel model;
    model.reset(geometry_of(w, w, h));
    std::vector<std::vector<uint8_t>> expected;
    const uint32_t layouts[] = {0, kFourccNV12, kFourccI420, kFourccIYUV, 0};
    uint32_t seed = 40;
    for (uint32_t fourcc : layouts) {
        VideoType next{true, false, w, h};
        next.fourcc = fourcc;
        AM_MEDIA_TYPE type = make_video_type(next);
        const std::vector<uint8_t> picture = random_yv12(w, h, seed++);
        ASSERT_EQ(source_->Push(fourcc ? yv12_as(picture, w, h, fourcc) : picture, &type), S_OK)
            << fourcc;
        dshow::FreeMediaType(type);
        expected.push_back(model.convert(picture, 14));
    }
    // A packed input type is refused with its sample; the next sample is read
    // as the last accepted type (YV12) says.
    VideoType packed{false, true, w, h};
    AM_MEDIA_TYPE refused = make_video_type(packed);
    EXPECT_EQ(source_->Push(random_yv12(w, h, 99), &refused), VFW_E_INVALIDMEDIATYPE);
    dshow::FreeMediaType(refused);
    const std::vector<uint8_t> last = random_yv12(w, h, seed++);
    ASSERT_EQ(source_->Push(last), S_OK);
    expected.push_back(model.convert(last, 14));

    const std::vector<ReceivedFrame> got = sink_->frames();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].bytes, expected[i]) << i;
    EXPECT_EQ(converter_->filter()->skipped_frames(), 0u);
}

// A downstream that asks for UYVY from a sample on: that sample and the ones
// after it carry UYVY bytes.
TEST_F(FilterStreaming, AttachedUyvyOutputTypeIsWrittenFromThatSample) {
    const int32_t w = 32, h = 16;
    Build(VideoType{false, false, w, h});
    Run();
    EngineModel model;
    model.reset(geometry_of(w, w, h));
    const std::vector<uint8_t> first = random_yv12(w, h, 61), second = random_yv12(w, h, 62);
    ASSERT_EQ(source_->Push(first), S_OK);
    VideoType uyvy{false, true, w, h};
    uyvy.fourcc = kFourccUYVY;
    AttachToNextOutputSample(uyvy);
    ASSERT_EQ(source_->Push(second), S_OK);
    ASSERT_EQ(source_->Push(second), S_OK);
    const std::vector<uint8_t> expected_uyvy = yuy2_as_uyvy(model.convert(second, 0));
    const std::vector<ReceivedFrame> got = sink_->frames();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes, model.convert(first, 0));
    EXPECT_TRUE(got[1].had_type);
    EXPECT_EQ(got[1].bytes, expected_uyvy);
    EXPECT_EQ(got[2].bytes, expected_uyvy);
}

// --- auto --------------------------------------------------------------------

// Auto, from a source of VIDEOINFOHEADER2 types and samples: each frame's
// method is the one the auto table gives for what its type and its sample
// say, the types changing with the samples that carry them; the filter says
// which method it used.
TEST_F(FilterStreaming, AutoPicksEachFramesMethodFromItsTypeAndSampleFlags) {
    const int32_t w = 32, h = 16;
    const uint32_t kBobOrWeave = 0x81, kBobOnly = 0x01, kWeaveOnly = 0x41;
    const uint32_t kInterleaved = 0x0, kWeave = 0x8, kField1First = 0x4;
    const struct {
        const char* name;
        bool v2;
        uint32_t stream;
        const uint32_t* sample;
        FrameKind kind;
    } cases[] = {
        {"progressive_stream", true, 0x0, &kInterleaved, FrameKind::progressive},
        {"bob_or_weave_interleaved", true, kBobOrWeave, &kInterleaved, FrameKind::interlaced},
        {"bob_or_weave_weave", true, kBobOrWeave, &kWeave, FrameKind::progressive},
        {"bob_or_weave_field1_first", true, kBobOrWeave | 0x04, &kField1First,
         FrameKind::interlaced},
        {"bob_only_sample_weave", true, kBobOnly, &kWeave, FrameKind::interlaced},
        {"bob_only_no_flags_set", true, kBobOnly, nullptr, FrameKind::interlaced},
        {"weave_only", true, kWeaveOnly, &kInterleaved, FrameKind::progressive},
        {"videoinfoheader", false, 0x0, &kWeave, FrameKind::unknown},
        {"undefined_display_mode", true, 0xC1, &kInterleaved, FrameKind::unknown},
        {"back_to_bob_or_weave", true, kBobOrWeave, &kInterleaved, FrameKind::interlaced},
    };
    Build(VideoType{true, false, w, h});
    ASSERT_EQ(converter_->filter()->SetAutoMethod(1), S_OK);
    ASSERT_EQ(converter_->settings()->SetMethod(9), S_OK) << "the method of auto off";
    Run();
    EngineModel model;
    model.reset(geometry_of(w, w, h));
    std::vector<std::vector<uint8_t>> expected;
    uint32_t seed = 200;
    for (const auto& c : cases) {
        VideoType type{c.v2, false, w, h};
        type.interlace_flags = c.stream;
        AM_MEDIA_TYPE mt = make_video_type(type);
        const std::vector<uint8_t> frame = random_yv12(w, h, seed++);
        ASSERT_EQ(source_->Push(frame, &mt, -1, c.sample), S_OK) << c.name;
        dshow::FreeMediaType(mt);
        const uint32_t method = auto_method(c.kind);
        expected.push_back(model.convert(frame, method));
        uint32_t in_use = 99;
        ASSERT_EQ(converter_->filter()->GetMethodInUse(&in_use), S_OK);
        EXPECT_EQ(in_use, method) << c.name;
    }
    const std::vector<ReceivedFrame> got = sink_->frames();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].bytes, expected[i]) << cases[i].name;
    uint32_t method = 99;
    converter_->settings()->GetMethod(&method);
    EXPECT_EQ(method, 9u) << "auto leaves the method setting alone";
}

// Auto switched on and off while frames stream: every frame is wholly the
// conversion by the method of auto off or wholly by auto's, never a mix.
TEST_F(FilterStreaming, AutoSwitchedWhileStreamingNeverMixesTwoMethodsInAFrame) {
    const int32_t w = 64, h = 32, frames = 200;
    VideoType progressive{true, false, w, h};
    progressive.interlace_flags = 0;
    Build(progressive);
    converter_->settings()->SetMethod(0);
    const uint32_t by_auto = auto_method(FrameKind::progressive);
    ASSERT_NE(by_auto, 0u);
    Run();
    std::atomic<bool> done{false};
    std::thread toggler([&] {
        for (uint32_t on = 0; !done.load(); on ^= 1) converter_->filter()->SetAutoMethod(on);
    });
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < frames; ++i) {
        sent.push_back(random_yv12(w, h, 500 + i));
        ASSERT_EQ(source_->Push(sent.back()), S_OK);
    }
    done = true;
    toggler.join();
    const std::vector<ReceivedFrame> got = sink_->frames();
    ASSERT_EQ(got.size(), sent.size());
    EngineModel model;
    model.reset(geometry_of(w, w, h));
    int manual = 0, automatic = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i].bytes == model.convert(sent[i], 0))
            ++manual;
        else if (got[i].bytes == model.convert(sent[i], by_auto))
            ++automatic;
        else
            ADD_FAILURE() << "frame " << i << " is neither method's conversion";
    }
    EXPECT_EQ(manual + automatic, frames);
}

}  // namespace
}  // namespace quarv::test
