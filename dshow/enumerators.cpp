#include "dshow/enumerators.h"

#include "dshow/base_filter.h"
#include "dshow/base_pin.h"

namespace dshow {

HRESULT CreatePinEnumerator(CBaseFilter* filter, IEnumPins** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::vector<ComPtr<IPin>> pins;
    try {
        for (int i = 0, count = filter->GetPinCount(); i < count; ++i) {
            if (CBasePin* pin = filter->GetPin(i)) pins.emplace_back(pin);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return CEnumSnapshot<PinItems>::Create(nullptr, std::move(pins), out);
}

HRESULT CreateMediaTypeEnumerator(CBasePin* pin, IEnumMediaTypes** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::vector<MediaTypePtr> types;
    try {
        for (int position = 0;; ++position) {
            CMediaType type;
            if (pin->GetMediaType(position, &type) != S_OK) break;
            MediaTypePtr copy(CreateMediaType(&type));
            if (!copy) return E_OUTOFMEMORY;
            types.push_back(std::move(copy));
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return CEnumSnapshot<MediaTypeItems>::Create(pin, std::move(types), out);
}

}  // namespace dshow
