#include "dshow/output_pin.h"

#include <uuids.h>

namespace dshow {

CBaseOutputPin::CBaseOutputPin(CBaseFilter* filter, CCritSec* lock, const wchar_t* name)
    : CBasePin(filter, lock, name, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
    if (allocator_) allocator_->Decommit();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* peer) {
    HRESULT hr = CBasePin::CheckConnect(peer);
    if (FAILED(hr)) return hr;
    hr = peer->QueryInterface(IID_IMemInputPin, peer_input_.put_void());
    if (FAILED(hr) || !peer_input_) {
        peer_input_.reset();
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* /*peer*/) {
    if (!peer_input_) return E_UNEXPECTED;
    return DecideAllocator(peer_input_.get());
}

// Sizes the buffers with allocator and tells the downstream pin; allocator_
// on success.
HRESULT CBaseOutputPin::TryAllocator(IMemInputPin* peer_input, ComPtr<IMemAllocator> allocator,
                                     const ALLOCATOR_PROPERTIES& wanted) {
    ALLOCATOR_PROPERTIES props = wanted;
    HRESULT hr = DecideBufferSize(allocator.get(), &props);
    if (SUCCEEDED(hr)) hr = peer_input->NotifyAllocator(allocator.get(), FALSE);
    if (SUCCEEDED(hr)) allocator_ = std::move(allocator);
    return hr;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* peer_input) {
    allocator_.reset();
    ALLOCATOR_PROPERTIES wanted = {};
    peer_input->GetAllocatorRequirements(&wanted);  // E_NOTIMPL is common: no wishes
    if (wanted.cbAlign == 0) wanted.cbAlign = 1;

    ComPtr<IMemAllocator> allocator;
    HRESULT hr = peer_input->GetAllocator(allocator.put());
    if (SUCCEEDED(hr) && allocator &&
        SUCCEEDED(TryAllocator(peer_input, std::move(allocator), wanted)))
        return S_OK;

    hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          allocator.put_void());
    if (FAILED(hr) || !allocator) return FAILED(hr) ? hr : E_NOINTERFACE;
    return TryAllocator(peer_input, std::move(allocator), wanted);
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (allocator_) allocator_->Decommit();
    allocator_.reset();
    peer_input_.reset();
    return S_OK;
}

HRESULT CBaseOutputPin::Active() {
    if (!allocator_) return VFW_E_NO_ALLOCATOR;
    return allocator_->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    if (!allocator_) return S_OK;
    return allocator_->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                          REFERENCE_TIME* stop, DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    if (!allocator_) return VFW_E_NO_ALLOCATOR;
    return allocator_->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    if (!peer_input_) return VFW_E_NOT_CONNECTED;
    return peer_input_->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    const ComPtr<IPin> peer = Peer();
    if (!peer) return VFW_E_NOT_CONNECTED;
    return peer->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    const ComPtr<IPin> peer = Peer();
    if (!peer) return VFW_E_NOT_CONNECTED;
    return peer->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    const ComPtr<IPin> peer = Peer();
    if (!peer) return VFW_E_NOT_CONNECTED;
    return peer->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBasePin::NewSegment(start, stop, rate);
    const ComPtr<IPin> peer = Peer();
    if (!peer) return VFW_E_NOT_CONNECTED;
    return peer->NewSegment(start, stop, rate);
}

}  // namespace dshow
