// Helpers of the stress and fault tests under Wine: a HistoryBuffer placed
// against an inaccessible page (a write past its end faults at once), a
// watchdog that ends a hung test with a message instead of a CTest timeout,
// the engine's own conversion of a frame with a history of the test's, and a
// graph of Wine's filter graph manager: test source -> converter -> test sink.
#pragma once

#include <windows.h>
#include <control.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/conversion_step.h"
#include "filter_test_support.h"
#include "streaming_support.h"

namespace quarv::test {

// While alive, every HistoryBuffer the filter allocates ends exactly where a
// PAGE_NOACCESS page begins. Install before the filter is made and remove
// after it is gone: the filter frees its buffer through the same seam.
class GuardedHistoryPages {
  public:
    GuardedHistoryPages();
    ~GuardedHistoryPages();
    GuardedHistoryPages(const GuardedHistoryPages&) = delete;
    GuardedHistoryPages& operator=(const GuardedHistoryPages&) = delete;
    // Buffers handed out and freed so far (all instances together).
    static long allocated();
    static long freed();

  private:
    ConverterFilterPlatform saved_;
};

// Ends the process with a message when not disarmed within the limit: a
// deadlock then shows as a failure naming the test, in bounded time.
class Watchdog {
  public:
    Watchdog(const char* what, std::chrono::seconds limit);
    ~Watchdog();

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// The engine's conversion of one frame with a history area of the model's
// own: convert() tries a method and parameters on a copy of the history and
// keeps the copy only when the caller accepts the result.
class EngineModel {
  public:
    void reset(const FrameGeometry& g);
    // A new geometry after a type change: the history runs on while the
    // input frame size stays, and starts from zeros when it changes.
    void change(const FrameGeometry& g);
    // The step's result for frame (data_length bytes of it) in buffers of
    // these sizes, without converting.
    StepResult check(std::size_t src_size, std::size_t dst_size) const;
    // Output of the converted frame (out_width * out_height * 2 bytes) and
    // the history it leaves; the model's own history is not changed.
    struct Result {
        std::vector<uint8_t> out;
        std::vector<uint8_t> history;
    };
    Result convert(const std::vector<uint8_t>& frame, uint32_t method,
                   const KernelParams& params) const;
    void accept(Result&& r) { history_ = std::move(r.history); }
    const FrameGeometry& geometry() const { return geometry_; }

  private:
    FrameGeometry geometry_;
    std::vector<uint8_t> history_;
};

FrameGeometry geometry_of(int32_t in_width, int32_t out_width, int32_t height,
                          int32_t effective_width);

// The converted part of every row (4 * (in_width >> 1) bytes) matches: the
// rest of a wider output row is not written by the filter.
bool converted_rows_equal(const ReceivedFrame& got, const std::vector<uint8_t>& expected,
                          const FrameGeometry& g);

// Source, converter, sink in a graph of Wine's filter graph manager.
class StressGraph : public FilterTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Source offering input; the converter's output connected with output
    // when given, else with the converter's own proposal. buffer_size: the
    // source's sample size (0: the input frame's size).
    void Build(const VideoType& input, const VideoType* output = nullptr, long buffer_size = 0);
    // Stops, disconnects the converter's output and connects it again.
    HRESULT Reconnect(const VideoType& output);
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    OAFilterState State();
    void AttachToNextOutputSample(const VideoType& type);
    ConverterFilter* filter() const { return converter_->filter(); }
    IConversionSettings* settings() const { return converter_->settings(); }

    std::unique_ptr<GuardedHistoryPages> guard_;
    std::unique_ptr<FilterHandle> converter_;
    ComPtr<TestSource> source_;
    ComPtr<TestSink> sink_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
};

}  // namespace quarv::test
