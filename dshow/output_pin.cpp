#include "dshow/output_pin.h"

#include <uuids.h>

namespace dshow {

CBaseOutputPin::CBaseOutputPin(CBaseFilter* filter, CCritSec* lock, const wchar_t* name)
    : CBasePin(filter, lock, name, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
    if (allocator_) {
        allocator_->Decommit();
        allocator_->Release();
    }
    if (peer_input_) peer_input_->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* peer) {
    HRESULT hr = CBasePin::CheckConnect(peer);
    if (FAILED(hr)) return hr;
    if (peer_input_) peer_input_->Release();
    peer_input_ = nullptr;
    hr = peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&peer_input_));
    if (FAILED(hr) || !peer_input_) {
        peer_input_ = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* /*peer*/) {
    if (!peer_input_) return E_UNEXPECTED;
    return DecideAllocator(peer_input_);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* peer_input) {
    if (allocator_) {
        allocator_->Release();
        allocator_ = nullptr;
    }
    ALLOCATOR_PROPERTIES wanted = {};
    peer_input->GetAllocatorRequirements(&wanted);  // E_NOTIMPL is common: no wishes
    if (wanted.cbAlign == 0) wanted.cbAlign = 1;

    IMemAllocator* allocator = nullptr;
    HRESULT hr = peer_input->GetAllocator(&allocator);
    if (SUCCEEDED(hr) && allocator) {
        ALLOCATOR_PROPERTIES props = wanted;
        hr = DecideBufferSize(allocator, &props);
        if (SUCCEEDED(hr)) hr = peer_input->NotifyAllocator(allocator, FALSE);
        if (SUCCEEDED(hr)) {
            allocator_ = allocator;
            return S_OK;
        }
    }
    if (allocator) allocator->Release();
    allocator = nullptr;

    hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          reinterpret_cast<void**>(&allocator));
    if (FAILED(hr) || !allocator) return FAILED(hr) ? hr : E_NOINTERFACE;
    ALLOCATOR_PROPERTIES props = wanted;
    hr = DecideBufferSize(allocator, &props);
    if (SUCCEEDED(hr)) hr = peer_input->NotifyAllocator(allocator, FALSE);
    if (FAILED(hr)) {
        allocator->Release();
        return hr;
    }
    allocator_ = allocator;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (allocator_) {
        allocator_->Decommit();
        allocator_->Release();
        allocator_ = nullptr;
    }
    if (peer_input_) peer_input_->Release();
    peer_input_ = nullptr;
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
    if (!peer_) return VFW_E_NOT_CONNECTED;
    return peer_->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    if (!peer_) return VFW_E_NOT_CONNECTED;
    return peer_->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    if (!peer_) return VFW_E_NOT_CONNECTED;
    return peer_->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBasePin::NewSegment(start, stop, rate);
    if (!peer_) return VFW_E_NOT_CONNECTED;
    return peer_->NewSegment(start, stop, rate);
}

}  // namespace dshow
