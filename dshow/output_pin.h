// An output pin that negotiates an allocator when it connects and delivers
// samples downstream. The downstream pin's allocator is tried first; if it
// has none, or sizing or NotifyAllocator fails with it, the pin uses one of
// its own from CLSID_MemoryAllocator. The allocator is committed when the
// filter leaves the stopped state and decommitted when it stops.
#pragma once

#include "dshow/base_pin.h"

namespace dshow {

class CBaseOutputPin : public CBasePin {
  public:
    CBaseOutputPin(CBaseFilter* filter, CCritSec* lock, const wchar_t* name);
    ~CBaseOutputPin() override;

    // Sizes the buffers with allocator (SetProperties); props hold the
    // downstream pin's requirements, alignment at least 1.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;

    HRESULT Active() override;
    HRESULT Inactive() override;

    // An empty sample from the allocator (IMemAllocator::GetBuffer).
    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                              DWORD flags);
    // To the downstream pin; VFW_E_NOT_CONNECTED when there is none.
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    IMemAllocator* allocator() const { return allocator_.get(); }

    // An output pin receives no stream calls (E_UNEXPECTED).
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }

  protected:
    HRESULT CheckConnect(IPin* peer) override;
    HRESULT CompleteConnect(IPin* peer) override;
    HRESULT BreakConnect() override;
    // The negotiation described above; on success allocator_ is set.
    HRESULT DecideAllocator(IMemInputPin* peer_input);

    ComPtr<IMemInputPin> peer_input_;  // while connected
    ComPtr<IMemAllocator> allocator_;  // while connected

  private:
    HRESULT TryAllocator(IMemInputPin* peer_input, ComPtr<IMemAllocator> allocator,
                         const ALLOCATOR_PROPERTIES& wanted);
};

}  // namespace dshow
