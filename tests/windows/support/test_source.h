// TestSource: a source filter of ours with one output pin, "Out", that
// offers one media type and delivers the samples a test hands it, on the
// test's own thread (which so plays the upstream streaming thread).
//
// With negotiate_allocator false it behaves like Wine's own source and
// parser filters: it never calls the downstream pin's GetAllocator or
// NotifyAllocator and sends samples from an allocator of its own.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <vector>

#include "dshow/base_filter.h"
#include "dshow/output_pin.h"

namespace quarv_test {

// What one delivered sample carries besides its bytes.
struct SampleProperties {
    bool has_time = true;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool has_media_time = false;
    LONGLONG media_start = 0;
    LONGLONG media_stop = 0;
    bool sync_point = true;
    bool preroll = false;
    bool discontinuity = false;
    const AM_MEDIA_TYPE* type = nullptr;  // a type change carried by the sample
};

class TestSource : public dshow::CBaseFilter {
  public:
    struct Options {
        bool negotiate_allocator = true;
        long buffer_count = 2;
        long buffer_size = 0;  // 0: the type's lSampleSize
        // The pin answers IMediaSeeking: a duration of kDuration, and it
        // records SetPositions and SetRate.
        bool seekable = true;
    };
    static constexpr LONGLONG kDuration = 12345678;

    // A new source with one reference, which the caller releases.
    static TestSource* Create(const AM_MEDIA_TYPE& type, const Options& options);
    static TestSource* Create(const AM_MEDIA_TYPE& type) { return Create(type, Options()); }

    IPin* pin();
    // One sample through the output pin: the downstream pin's Receive result
    // (or the failure that kept the sample from going).
    HRESULT Deliver(const std::vector<uint8_t>& bytes,
                    const SampleProperties& properties = SampleProperties());
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // What the pin's IMediaSeeking was last told.
    LONGLONG seek_position() const;
    double rate() const;

    int GetPinCount() override { return 1; }
    dshow::CBasePin* GetPin(int index) override;

  private:
    class Pin;
    TestSource(const AM_MEDIA_TYPE& type, const Options& options);
    ~TestSource() override;

    dshow::CCritSec lock_;
    Pin* pin_;
};

}  // namespace quarv_test
