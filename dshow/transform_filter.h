// A filter with one input pin, "XForm In", and one output pin, "XForm Out",
// that turns every input sample into one output sample. The subclass decides
// only what is listed under "The subclass's part"; connection, allocators,
// state changes, flushing, end of stream and delivery are this class's.
//
// Contract with the subclass (threads and locks):
// - Construction, destruction, connection and state changes run on the
//   graph's application thread. Connection happens only while stopped, under
//   the filter lock: CheckInputType, CheckTransform, GetMediaType and
//   DecideBufferSize are called there.
// - CheckTransform is also called, without any lock, for a downstream
//   QueryAccept, which may come from another filter's thread at any time.
// - Input connection: a proposed type goes to CheckInputType and, when that
//   says S_OK and the output is connected, to CheckTransform(proposed, current
//   output type). Only S_OK accepts.
// - Output connection: refused with E_UNEXPECTED while the input pin is
//   unconnected. The output pin proposes GetMediaType(0), (1), ... up to the
//   first result other than S_OK; each proposed type and each QueryAccept goes
//   to CheckTransform(current input type, type); QueryAccept answers S_FALSE
//   for a failure. DecideBufferSize gets the downstream requirements (zeroed
//   first, alignment 0 made 1) with the downstream allocator and, if that is
//   missing or the call or NotifyAllocator fails, again with an allocator of
//   the pin's own.
// - Stopped -> paused with both pins connected: StartStreaming under the
//   receive lock. Stopping an active filter with both pins connected:
//   the input pin is deactivated, the receive lock taken, the output pin
//   deactivated, then StopStreaming. A failure leaves the state unchanged.
// - Transform runs on the upstream filter's streaming thread under the receive
//   lock, one sample at a time, so it never overlaps Start/StopStreaming. The
//   output sample comes from the allocator with the input's times, media
//   times and sync-point, preroll and discontinuity flags, and with any type
//   that downstream attached. A type carried by the input sample was accepted
//   by CheckInputType and CheckTransform and became the input pin's type
//   before Transform. After S_OK the output is delivered downstream; after
//   S_FALSE nothing is delivered and upstream hears S_OK; a failure goes back
//   upstream and nothing is delivered.
// - End of stream, flushing and new segments are passed downstream.
// - The filter and its output pin answer IMediaSeeking by asking the pin
//   upstream of the input pin (CSeekingPassThrough).
#pragma once

#include "dshow/base_filter.h"
#include "dshow/input_pin.h"
#include "dshow/output_pin.h"
#include "dshow/seeking_passthrough.h"

namespace dshow {

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
  public:
    CTransformInputPin(CTransformFilter* filter, CCritSec* lock);

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                         double rate) override;

  protected:
    HRESULT CheckConnect(IPin* peer) override;

  private:
    CTransformFilter* transform_;
};

class CTransformOutputPin : public CBaseOutputPin {
  public:
    CTransformOutputPin(CTransformFilter* filter, CCritSec* lock);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

  protected:
    HRESULT CheckConnect(IPin* peer) override;

  private:
    CTransformFilter* transform_;
    CSeekingPassThrough seeking_;
};

class CTransformFilter : public CBaseFilter {
  public:
    // name: debug name, unused (may be null).
    CTransformFilter(const wchar_t* name, IUnknown* outer, REFCLSID clsid);
    ~CTransformFilter() override;

    // --- The subclass's part ---
    // Identifiers the subclass does not know go to this class's.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    virtual HRESULT CheckInputType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) = 0;
    // The output pin's proposals; *type arrives empty. Only called while the
    // input pin is connected.
    virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out) = 0;

    // --- What the subclass may use ---
    // The pins (never null). Their CurrentMediaType() is the connection's type
    // (empty when unconnected); ConnectionMediaType() copies it, answering
    // VFW_E_NOT_CONNECTED when unconnected. The output pin's SetMediaType()
    // makes a type attached by downstream the connection's type.
    CTransformInputPin* input_pin() { return &input_; }
    CTransformOutputPin* output_pin() { return &output_; }
    // Held around Transform, StartStreaming and StopStreaming.
    CCritSec* receive_lock() { return &receive_lock_; }

    // --- The framework's own ---
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    // The streaming part of the input pin, under the receive lock.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  protected:
    // Output sample for sample: times, media times and flags copied.
    HRESULT InitializeOutputSample(IMediaSample* sample, ComPtr<IMediaSample>* out);

    CCritSec filter_lock_;
    CCritSec receive_lock_;
    CTransformInputPin input_;
    CTransformOutputPin output_;
    CSeekingPassThrough seeking_;
};

}  // namespace dshow
