// FrameDrops: what the filter does about frames that do not fit their buffers.
//
// Such a frame is dropped and upstream hears S_OK, so one bad frame (a type
// change racing a sample, a short sample now and then) costs one frame and
// the stream goes on; the next frame that is delivered is marked as a
// discontinuity, so downstream knows that one is missing before it. A run of
// kAbortAfterDrops consecutive drops - about a second of video at 25 or 30
// frames per second, far more than a transient - means that no frame of this
// stream will fit: the graph is told once per stream (EC_ERRORABORT), instead
// of playing nothing with no error anywhere. The frames after that are still
// dropped, and a frame that fits again is still converted.
//
// Portable, so the native tests reach it. Called on the streaming thread, one
// frame at a time (under the transform base's receive lock, which also
// serialises start_stream); total() may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace quarv {

class FrameDrops {
  public:
    static constexpr uint32_t kAbortAfterDrops = 30;

    // A new stream (stopped -> paused): nothing pending, nothing reported.
    void start_stream() {
        run_ = 0;
        discontinuity_pending_ = false;
        reported_ = false;
    }

    // A frame was dropped. True exactly once per stream: when this drop makes
    // the run of consecutive drops kAbortAfterDrops long.
    bool dropped() {
        total_.fetch_add(1, std::memory_order_relaxed);
        discontinuity_pending_ = true;
        if (run_ < kAbortAfterDrops) ++run_;
        if (run_ < kAbortAfterDrops || reported_) return false;
        reported_ = true;
        return true;
    }

    // A frame is about to be delivered. True when a drop came before it since
    // the last delivered frame: this one is to be marked as a discontinuity.
    bool delivering() {
        run_ = 0;
        const bool marked = discontinuity_pending_;
        discontinuity_pending_ = false;
        return marked;
    }

    // Frames dropped over the filter's life.
    uint64_t total() const { return total_.load(std::memory_order_relaxed); }

  private:
    uint32_t run_ = 0;
    bool discontinuity_pending_ = false;
    bool reported_ = false;
    std::atomic<uint64_t> total_{0};
};

}  // namespace quarv
