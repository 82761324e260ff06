#include "dshow/base_pin.h"

#include <cstring>
#include <cwchar>

#include "dshow/enumerators.h"

namespace dshow {

CBasePin::CBasePin(CBaseFilter* filter, CCritSec* lock, const wchar_t* name,
                   PIN_DIRECTION direction)
    : filter_(filter), lock_(lock), direction_(direction) {
    if (name) {
        std::wcsncpy(name_, name, MAX_PIN_NAME - 1);
        name_[MAX_PIN_NAME - 1] = L'\0';
    }
}

CBasePin::~CBasePin() = default;

HRESULT STDMETHODCALLTYPE CBasePin::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPin)) {
        *out = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CBasePin::AddRef() {
    return filter_->GetOwner()->AddRef();
}
ULONG STDMETHODCALLTYPE CBasePin::Release() {
    return filter_->GetOwner()->Release();
}

HRESULT STDMETHODCALLTYPE CBasePin::Connect(IPin* receive_pin, const AM_MEDIA_TYPE* type) {
    if (!receive_pin) return E_POINTER;
    CAutoLock lock(lock_);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(receive_pin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    if (type && IsFullySpecified(*type)) {
        hr = AttemptConnection(receive_pin, type);
    } else {
        // Our own proposals first: they are complete types, while a peer's
        // list may hold partial ones.
        hr = VFW_E_NO_ACCEPTABLE_TYPES;
        ComPtr<IEnumMediaTypes> types;
        if (SUCCEEDED(EnumMediaTypes(types.put())) && types)
            hr = TryTypes(receive_pin, types.get(), type);
        if (FAILED(hr) && SUCCEEDED(receive_pin->EnumMediaTypes(types.put())) && types) {
            if (SUCCEEDED(TryTypes(receive_pin, types.get(), type))) hr = S_OK;
        }
    }
    if (FAILED(hr)) BreakConnect();
    return hr;
}

HRESULT CBasePin::TryTypes(IPin* peer, IEnumMediaTypes* types, const AM_MEDIA_TYPE* partial) {
    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* next = nullptr;
        ULONG fetched = 0;
        const HRESULT got = types->Next(1, &next, &fetched);
        const MediaTypePtr candidate(next);
        if (got != S_OK || fetched != 1 || !candidate) break;
        bool matches = true;
        if (partial) {
            CMediaType wrapped;
            matches = SUCCEEDED(wrapped.Set(*candidate)) && wrapped.MatchesPartial(partial);
        }
        HRESULT hr = matches ? AttemptConnection(peer, candidate.get()) : VFW_E_TYPE_NOT_ACCEPTED;
        if (SUCCEEDED(hr)) return S_OK;
    }
    return result;
}

HRESULT CBasePin::AttemptConnection(IPin* peer, const AM_MEDIA_TYPE* type) {
    HRESULT hr = CheckMediaType(type);
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    SetPeer(peer);
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
        hr = peer->ReceiveConnection(this, type);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(peer);
            if (SUCCEEDED(hr)) return S_OK;
            peer->Disconnect();
        }
    }
    DropConnection();
    return hr;
}

HRESULT STDMETHODCALLTYPE CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) return E_POINTER;
    CAutoLock lock(lock_);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    if (CheckMediaType(type) != S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    SetPeer(connector);
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
    if (FAILED(hr)) {
        DropConnection();
        BreakConnect();
        return hr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Disconnect() {
    CAutoLock lock(lock_);
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
    if (!IsConnected()) return S_FALSE;
    BreakConnect();
    DropConnection();
    return S_OK;
}

bool CBasePin::IsConnected() const {
    CAutoLock lock(&type_lock_);
    return bool(peer_);
}

ComPtr<IPin> CBasePin::Peer() const {
    CAutoLock lock(&type_lock_);
    return peer_;
}

void CBasePin::SetPeer(IPin* peer) {
    ComPtr<IPin> held(peer);
    CAutoLock lock(&type_lock_);
    std::swap(peer_, held);
}

void CBasePin::DropConnection() {
    // Released after the lock: the release may call out.
    ComPtr<IPin> old;
    CAutoLock lock(&type_lock_);
    std::swap(peer_, old);
    type_.Clear();
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    CAutoLock lock(&type_lock_);
    peer_.CopyTo(pin);
    return peer_ ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    CAutoLock lock(&type_lock_);
    if (!peer_) {
        *type = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, &type_);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = static_cast<IBaseFilter*>(filter_);
    info->pFilter->AddRef();
    info->dir = direction_;
    std::wcsncpy(info->achName, name_, MAX_PIN_NAME - 1);
    info->achName[MAX_PIN_NAME - 1] = L'\0';
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryId(LPWSTR* id) {
    if (!id) return E_POINTER;
    size_t bytes = (std::wcslen(name_) + 1) * sizeof(WCHAR);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    std::memcpy(*id, name_, bytes);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    return CheckMediaType(type) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
    return CreateMediaTypeEnumerator(this, types);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryInternalConnections(IPin** /*pins*/, ULONG* /*count*/) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePin::EndOfStream() {
    return S_OK;
}
HRESULT STDMETHODCALLTYPE CBasePin::BeginFlush() {
    return S_OK;
}
HRESULT STDMETHODCALLTYPE CBasePin::EndFlush() {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                               double rate) {
    segment_start_ = start;
    segment_stop_ = stop;
    segment_rate_ = rate;
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int position, CMediaType* /*type*/) {
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    CAutoLock lock(&type_lock_);
    return type_.Set(*type);
}

HRESULT CBasePin::CheckConnect(IPin* peer) {
    PIN_DIRECTION theirs;
    HRESULT hr = peer->QueryDirection(&theirs);
    if (FAILED(hr)) return hr;
    return theirs == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin* /*peer*/) {
    return S_OK;
}

}  // namespace dshow
