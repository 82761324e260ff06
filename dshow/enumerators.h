// IEnumPins and IEnumMediaTypes over a snapshot taken when the enumerator is
// made: a pin list or type list that changes later is not seen (the filter's
// pins and proposals do not change while it is connected). Both are one
// class, CEnumSnapshot, told by a small traits type what it holds of each item
// and how it hands a copy out.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <new>
#include <vector>

#include "dshow/com_ptr.h"
#include "dshow/media_type.h"
#include "dshow/unknown.h"

namespace dshow {

class CBaseFilter;
class CBasePin;

// Every pin of filter, each with a reference (and so the filter).
HRESULT CreatePinEnumerator(CBaseFilter* filter, IEnumPins** out);
// The types pin proposes: GetMediaType(0, 1, ...) up to the first result
// other than S_OK. Holds a reference to the pin (and so to its filter).
HRESULT CreateMediaTypeEnumerator(CBasePin* pin, IEnumMediaTypes** out);

struct PinItems {
    using Interface = IEnumPins;
    using Item = ComPtr<IPin>;
    using Out = IPin*;
    static bool HandOut(const Item& item, Out* out) {
        item.CopyTo(out);
        return true;
    }
    static void TakeBack(Out out) { out->Release(); }
    static Item Copy(const Item& item) { return item; }
};

struct MediaTypeItems {
    using Interface = IEnumMediaTypes;
    using Item = MediaTypePtr;
    using Out = AM_MEDIA_TYPE*;
    static bool HandOut(const Item& item, Out* out) {
        *out = CreateMediaType(item.get());
        return *out != nullptr;
    }
    static void TakeBack(Out out) { DeleteMediaType(out); }
    // Throws std::bad_alloc.
    static Item Copy(const Item& item) {
        Item copy(CreateMediaType(item.get()));
        if (!copy) throw std::bad_alloc();
        return copy;
    }
};

template <class Items>
class CEnumSnapshot : public CUnknown, public Items::Interface {
  public:
    using Interface = typename Items::Interface;
    using Item = typename Items::Item;
    using Out = typename Items::Out;

    // An enumerator over items; holder (may be null) is kept alive with it.
    static HRESULT Create(IUnknown* holder, std::vector<Item> items, Interface** out) {
        ComPtr<CEnumSnapshot> e(new (std::nothrow) CEnumSnapshot());
        if (!e) return E_OUTOFMEMORY;
        e->holder_.reset(holder);
        e->items_ = std::move(items);
        *out = e.detach();
        return S_OK;
    }

    DSHOW_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, __uuidof(Interface)))
            return GetInterface(static_cast<Interface*>(this), out);
        return CUnknown::NonDelegatingQueryInterface(iid, out);
    }

    // A copy that cannot be made: what was handed out is taken back,
    // E_OUTOFMEMORY.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, Out* items, ULONG* fetched) override {
        if (!items) return E_POINTER;
        if (count != 1 && !fetched) return E_INVALIDARG;
        ULONG n = 0;
        while (n < count && position_ < items_.size()) {
            if (!Items::HandOut(items_[position_], &items[n])) {
                for (ULONG i = 0; i < n; ++i) {
                    Items::TakeBack(items[i]);
                    items[i] = nullptr;
                }
                if (fetched) *fetched = 0;
                return E_OUTOFMEMORY;
            }
            ++n;
            ++position_;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        const size_t left = items_.size() - position_;
        if (count > left) {
            position_ = items_.size();
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(Interface** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        std::vector<Item> copies;
        try {
            for (const Item& item : items_) copies.push_back(Items::Copy(item));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        ComPtr<Interface> clone;
        HRESULT hr = Create(holder_.get(), std::move(copies), clone.put());
        if (FAILED(hr)) return hr;
        static_cast<CEnumSnapshot*>(clone.get())->position_ = position_;
        *out = clone.detach();
        return S_OK;
    }

  private:
    CEnumSnapshot() : CUnknown(nullptr) {}
    ~CEnumSnapshot() override = default;

    ComPtr<IUnknown> holder_;
    std::vector<Item> items_;
    size_t position_ = 0;
};

}  // namespace dshow
