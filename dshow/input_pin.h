// An input pin with IMemInputPin. Samples may arrive in buffers of an
// allocator this pin never heard of: an upstream pin may skip GetAllocator
// and NotifyAllocator altogether (Wine's do), so nothing here depends on a
// notified allocator, and stopping works without one.
#pragma once

#include "dshow/base_pin.h"

namespace dshow {

class CBaseInputPin : public CBasePin, public IMemInputPin {
  public:
    CBaseInputPin(CBaseFilter* filter, CCritSec* lock, const wchar_t* name);
    ~CBaseInputPin() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }

    // IMemInputPin. GetAllocator offers a CLSID_MemoryAllocator of our own;
    // GetAllocatorRequirements has none (E_NOTIMPL). Receive here only checks
    // the state and a type change carried by the sample (S_OK: go on); a
    // subclass processes the sample after calling it.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL read_only) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count,
                                              long* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    // IPin: flushing refuses samples until EndFlush; end of stream refuses
    // them until the next flush or stop.
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

    HRESULT Active() override;
    HRESULT Inactive() override;
    bool IsReadOnly() const { return read_only_; }

  protected:
    HRESULT BreakConnect() override;
    // S_OK when a sample may be received now: active, not flushing, no end of
    // stream yet.
    HRESULT CheckStreaming();

    ComPtr<IMemAllocator> allocator_;
    bool read_only_ = false;
    std::atomic<bool> at_end_of_stream_{false};
    // Between the filter's pause and the start of its stop: samples welcome.
    std::atomic<bool> active_{false};
};

}  // namespace dshow
