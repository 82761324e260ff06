#include "dshow/input_pin.h"

#include <uuids.h>

namespace dshow {

CBaseInputPin::CBaseInputPin(CBaseFilter* filter, CCritSec* lock, const wchar_t* name)
    : CBasePin(filter, lock, name, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() = default;

HRESULT STDMETHODCALLTYPE CBaseInputPin::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMemInputPin)) {
        *out = static_cast<IMemInputPin*>(this);
        AddRef();
        return S_OK;
    }
    return CBasePin::QueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    *allocator = nullptr;
    CAutoLock lock(lock_);
    if (!allocator_) {
        HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IMemAllocator, allocator_.put_void());
        if (FAILED(hr)) {
            allocator_.reset();
            return hr;
        }
    }
    allocator_.CopyTo(allocator);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL read_only) {
    if (!allocator) return E_POINTER;
    CAutoLock lock(lock_);
    allocator_.reset(allocator);
    read_only_ = read_only != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* /*props*/) {
    return E_NOTIMPL;
}

HRESULT CBaseInputPin::CheckStreaming() {
    if (!IsConnected() || !active_) return VFW_E_WRONG_STATE;
    if (flushing_) return S_FALSE;
    if (at_end_of_stream_) return VFW_E_SAMPLE_REJECTED_EOS;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    if (const MediaTypePtr type = AttachedMediaType(sample)) {
        hr = CheckMediaType(type.get()) == S_OK ? SetMediaType(type.get()) : VFW_E_INVALIDMEDIATYPE;
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count,
                                                         long* processed) {
    if (!samples || !processed) return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count) {
        hr = Receive(samples[*processed]);
        if (hr != S_OK) break;
        ++*processed;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveCanBlock() {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::BeginFlush() {
    flushing_ = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndFlush() {
    flushing_ = false;
    at_end_of_stream_ = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndOfStream() {
    HRESULT hr = CheckStreaming();
    if (hr == S_OK) at_end_of_stream_ = true;
    return hr;
}

HRESULT CBaseInputPin::Active() {
    at_end_of_stream_ = false;
    flushing_ = false;
    active_ = true;
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    active_ = false;
    at_end_of_stream_ = false;
    flushing_ = false;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    allocator_.reset();
    read_only_ = false;
    return S_OK;
}

}  // namespace dshow
