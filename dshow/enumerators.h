// IEnumPins and IEnumMediaTypes over a snapshot taken when the enumerator is
// made: a pin list or type list that changes later is not seen (the filter's
// pins and proposals do not change while it is connected).
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

#include "dshow/com_ptr.h"
#include "dshow/media_type.h"
#include "dshow/unknown.h"

namespace dshow {

class CBaseFilter;
class CBasePin;

class CEnumPins : public CUnknown, public IEnumPins {
  public:
    // Holds a reference to every pin of filter (and so to the filter).
    static HRESULT Create(CBaseFilter* filter, IEnumPins** out);

    DSHOW_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override;

  private:
    CEnumPins() : CUnknown(nullptr) {}
    ~CEnumPins() override;
    std::vector<ComPtr<IPin>> pins_;
    size_t position_ = 0;
};

class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
  public:
    // The types pin proposes: GetMediaType(0, 1, ...) up to the first result
    // other than S_OK. Holds a reference to the pin (and so to its filter).
    static HRESULT Create(CBasePin* pin, IEnumMediaTypes** out);

    DSHOW_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** out) override;

  private:
    CEnumMediaTypes() : CUnknown(nullptr) {}
    ~CEnumMediaTypes() override;
    // Adds a copy; throws std::bad_alloc.
    void Append(const AM_MEDIA_TYPE* type);
    ComPtr<IPin> pin_;
    std::vector<MediaTypePtr> types_;
    size_t position_ = 0;
};

}  // namespace dshow
