#include "dshow/enumerators.h"

#include <new>

#include "dshow/base_filter.h"
#include "dshow/base_pin.h"

namespace dshow {

// --- CEnumPins ---

HRESULT CEnumPins::Create(CBaseFilter* filter, IEnumPins** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<CEnumPins> e(new (std::nothrow) CEnumPins());
    if (!e) return E_OUTOFMEMORY;
    try {
        int count = filter->GetPinCount();
        for (int i = 0; i < count; ++i) {
            if (CBasePin* pin = filter->GetPin(i)) e->pins_.emplace_back(pin);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *out = e.detach();
    return S_OK;
}

CEnumPins::~CEnumPins() = default;

HRESULT STDMETHODCALLTYPE CEnumPins::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IEnumPins)) return GetInterface(static_cast<IEnumPins*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (!pins) return E_POINTER;
    if (count != 1 && !fetched) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && position_ < pins_.size()) pins_[position_++].CopyTo(&pins[n++]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Skip(ULONG count) {
    size_t left = pins_.size() - position_;
    if (count > left) {
        position_ = pins_.size();
        return S_FALSE;
    }
    position_ += count;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset() {
    position_ = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<CEnumPins> e(new (std::nothrow) CEnumPins());
    if (!e) return E_OUTOFMEMORY;
    try {
        e->pins_ = pins_;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    e->position_ = position_;
    *out = e.detach();
    return S_OK;
}

// --- CEnumMediaTypes ---

HRESULT CEnumMediaTypes::Create(CBasePin* pin, IEnumMediaTypes** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<CEnumMediaTypes> e(new (std::nothrow) CEnumMediaTypes());
    if (!e) return E_OUTOFMEMORY;
    e->pin_.reset(pin);
    try {
        for (int position = 0;; ++position) {
            CMediaType type;
            if (pin->GetMediaType(position, &type) != S_OK) break;
            e->Append(&type);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *out = e.detach();
    return S_OK;
}

void CEnumMediaTypes::Append(const AM_MEDIA_TYPE* type) {
    MediaTypePtr copy(CreateMediaType(type));
    if (!copy) throw std::bad_alloc();
    types_.push_back(std::move(copy));
}

CEnumMediaTypes::~CEnumMediaTypes() = default;

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IEnumMediaTypes))
        return GetInterface(static_cast<IEnumMediaTypes*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types,
                                                ULONG* fetched) {
    if (!types) return E_POINTER;
    if (count != 1 && !fetched) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && position_ < types_.size()) {
        AM_MEDIA_TYPE* copy = CreateMediaType(types_[position_].get());
        if (!copy) {
            for (ULONG i = 0; i < n; ++i) {
                DeleteMediaType(types[i]);
                types[i] = nullptr;
            }
            if (fetched) *fetched = 0;
            return E_OUTOFMEMORY;
        }
        types[n++] = copy;
        ++position_;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Skip(ULONG count) {
    size_t left = types_.size() - position_;
    if (count > left) {
        position_ = types_.size();
        return S_FALSE;
    }
    position_ += count;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Reset() {
    position_ = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Clone(IEnumMediaTypes** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<CEnumMediaTypes> e(new (std::nothrow) CEnumMediaTypes());
    if (!e) return E_OUTOFMEMORY;
    e->pin_ = pin_;
    try {
        for (const MediaTypePtr& type : types_) e->Append(type.get());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    e->position_ = position_;
    *out = e.detach();
    return S_OK;
}

}  // namespace dshow
