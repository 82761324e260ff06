// TestSink: a renderer of ours with one input pin, "In", that records every
// stream call it receives. By default it behaves like Wine's Sample Grabber
// as a downstream peer: no allocator requirements (E_NOTIMPL) and no
// allocator of its own (VFW_E_NO_ALLOCATOR), so the upstream pin must bring
// one. With offer_allocator it offers an allocator that can attach a media
// type to the next buffer it hands out (a format change from downstream).
// Like a renderer it answers IMediaSeeking by asking the pin upstream.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/base_filter.h"
#include "dshow/input_pin.h"
#include "dshow/seeking_passthrough.h"

namespace quarv_test {

struct ReceivedSample {
    std::vector<uint8_t> bytes;  // the sample's first GetActualDataLength bytes
    long size = 0;               // GetSize
    HRESULT time_result = E_FAIL;
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT media_time_result = E_FAIL;
    LONGLONG media_start = 0, media_stop = 0;
    bool sync_point = false, preroll = false, discontinuity = false;
    bool carried_type = false;
};

class TestSink : public dshow::CBaseFilter {
  public:
    struct Options {
        // Types the pin accepts (connection and QueryAccept); all by default.
        std::function<bool(const AM_MEDIA_TYPE&)> accept;
        bool has_requirements = false;
        ALLOCATOR_PROPERTIES requirements = {};
        bool offer_allocator = false;
        // NotifyAllocator refuses this many calls with E_FAIL first.
        int refuse_notify = 0;
        // Called inside EndOfStream, on the upstream thread, as a renderer
        // does its end-of-stream work (Wine's ask upstream for the stop
        // position then).
        std::function<void()> on_end_of_stream;
    };

    static TestSink* Create(const Options& options);
    static TestSink* Create() { return Create(Options()); }

    IPin* pin();
    // Attaches type to the next buffer the offered allocator hands out.
    void AttachTypeToNextBuffer(const AM_MEDIA_TYPE& type);

    // Everything received so far.
    std::vector<ReceivedSample> samples();
    // "eos", "begin-flush", "end-flush", "segment a b r" in order of arrival.
    std::vector<std::string> events();
    // The allocator properties that NotifyAllocator saw last, and how often.
    ALLOCATOR_PROPERTIES notified_properties();
    int notify_calls();
    bool notified_own_allocator();

    DSHOW_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    int GetPinCount() override { return 1; }
    dshow::CBasePin* GetPin(int index) override;

  private:
    class Pin;
    class Allocator;
    friend class Pin;
    explicit TestSink(const Options& options);
    ~TestSink() override;

    dshow::CCritSec lock_;
    Pin* pin_;
    dshow::CSeekingPassThrough seeking_;
    std::mutex record_lock_;
    std::vector<ReceivedSample> samples_;
    std::vector<std::string> events_;
};

}  // namespace quarv_test
