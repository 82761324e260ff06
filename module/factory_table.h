// The module's classes: the names they are registered under and their
// creation functions.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "dshow/unknown.h"

namespace quarv {

inline constexpr const wchar_t* kFilterName = L"quarv to YUY2 converter";
inline constexpr const wchar_t* kPropertyPageName = L"QUARV Configuration";

// The filter as the filter mapper knows it: merit MERIT_DO_NOT_USE, one input
// pin for video YV12 (then I420, IYUV, NV12), one output pin for video YUY2
// (then UYVY).
extern const REGFILTER2 kFilterRegistration;

// Creation functions of the two classes (see dshow/factory_template.h).
dshow::CUnknown* CreateConverterFilter(IUnknown* outer, HRESULT* hr);
dshow::CUnknown* CreateConverterPropertyPage(IUnknown* outer, HRESULT* hr);

}  // namespace quarv
