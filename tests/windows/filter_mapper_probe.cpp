// Whether quarv is installed for programs of this architecture, as a host
// finds it: the filter mapper lists it for YV12 in and YUY2 out (in the
// ordinary DirectShow category, at MERIT_DO_NOT_USE), and COM creates it by
// its class identifier. Prints what it found; exits 0 when both hold, 1 when
// neither does, 2 when only one does (a half-registered filter), 3 when COM
// or the mapper cannot be used at all. The installer test runs it as a 64-bit
// and as a 32-bit program.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <strmif.h>
#include <uuids.h>

#include <cstdio>

#include "settings/class_ids.h"

namespace {

bool ListedByTheMapper(IFilterMapper2* mapper) {
    const GUID in_types[] = {MEDIATYPE_Video, MEDIASUBTYPE_YV12};
    const GUID out_types[] = {MEDIATYPE_Video, MEDIASUBTYPE_YUY2};
    IEnumMoniker* monikers = nullptr;
    if (mapper->EnumMatchingFilters(&monikers, 0, TRUE, MERIT_DO_NOT_USE, TRUE, 1, in_types,
                                    nullptr, nullptr, FALSE, TRUE, 1, out_types, nullptr,
                                    nullptr) != S_OK)
        return false;
    bool found = false;
    IMoniker* moniker = nullptr;
    while (!found && monikers->Next(1, &moniker, nullptr) == S_OK) {
        IPropertyBag* bag = nullptr;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                             reinterpret_cast<void**>(&bag)))) {
            VARIANT value;
            VariantInit(&value);
            CLSID clsid;
            if (SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR &&
                SUCCEEDED(CLSIDFromString(value.bstrVal, &clsid)))
                found = IsEqualCLSID(clsid, CLSID_ConverterFilter);
            VariantClear(&value);
            bag->Release();
        }
        moniker->Release();
    }
    monikers->Release();
    return found;
}

}  // namespace

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
    IFilterMapper2* mapper = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, reinterpret_cast<void**>(&mapper)))) {
        CoUninitialize();
        return 3;
    }
    const bool listed = ListedByTheMapper(mapper);
    mapper->Release();
    IBaseFilter* filter = nullptr;
    const bool created =
        SUCCEEDED(CoCreateInstance(CLSID_ConverterFilter, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
    if (filter) filter->Release();
    CoUninitialize();
    std::printf("%d-bit: %s by the filter mapper, %s by COM\n", int(sizeof(void*) * 8),
                listed ? "listed" : "not listed", created ? "created" : "not created");
    return listed && created ? 0 : !listed && !created ? 1 : 2;
}
