// The module's exports besides DllGetClassObject and DllCanUnloadNow, which
// are dshow's: DllMain, DllRegisterServer and DllUnregisterServer. Each step's
// failure is returned as it arrives and ends the function; nothing an earlier
// step wrote is undone.
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <uuids.h>

#include "dshow/com_ptr.h"
#include "dshow/module_entry.h"
#include "module/factory_table.h"
#include "settings/class_ids.h"

namespace {

// Both rely on COM being initialised on the calling thread, as regsvr32 does.
HRESULT CreateFilterMapper(dshow::ComPtr<IFilterMapper2>* mapper) {
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                            mapper->put_void());
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return DllEntryPoint(instance, reason, reserved);
}

STDAPI DllRegisterServer() {
    HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr)) return hr;
    dshow::ComPtr<IFilterMapper2> mapper;
    hr = CreateFilterMapper(&mapper);
    if (FAILED(hr)) return hr;
    return mapper->RegisterFilter(CLSID_ConverterFilter, quarv::kFilterName, nullptr,
                                  &CLSID_LegacyAmFilterCategory, nullptr,
                                  &quarv::kFilterRegistration);
}

// Class keys that are already missing are no error (the first step's rule);
// a filter the mapper does not know is: the mapper's answer is returned as it
// comes.
STDAPI DllUnregisterServer() {
    HRESULT hr = AMovieDllRegisterServer2(FALSE);
    if (FAILED(hr)) return hr;
    dshow::ComPtr<IFilterMapper2> mapper;
    hr = CreateFilterMapper(&mapper);
    if (FAILED(hr)) return hr;
    return mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_ConverterFilter);
}
