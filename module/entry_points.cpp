// The module's exports besides DllGetClassObject and DllCanUnloadNow, which
// are dshow's: DllMain, DllRegisterServer and DllUnregisterServer.
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <uuids.h>

#include "dshow/module_entry.h"
#include "module/class_ids.h"
#include "module/factory_table.h"

namespace {

// Both rely on COM being initialised on the calling thread, as regsvr32 does.
HRESULT CreateFilterMapper(IFilterMapper2** mapper) {
    *mapper = nullptr;
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                            reinterpret_cast<void**>(mapper));
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return DllEntryPoint(instance, reason, reserved);
}

STDAPI DllRegisterServer() {
    HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr)) return hr;
    IFilterMapper2* mapper = nullptr;
    hr = CreateFilterMapper(&mapper);
    if (FAILED(hr)) return hr;
    hr =
        mapper->RegisterFilter(CLSID_ConverterFilter, quarv::kFilterName, nullptr,
                               &CLSID_LegacyAmFilterCategory, nullptr, &quarv::kFilterRegistration);
    mapper->Release();
    return hr;
}

STDAPI DllUnregisterServer() {
    HRESULT hr = AMovieDllRegisterServer2(FALSE);
    if (FAILED(hr)) return hr;
    IFilterMapper2* mapper = nullptr;
    hr = CreateFilterMapper(&mapper);
    if (FAILED(hr)) return hr;
    hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_ConverterFilter);
    mapper->Release();
    // Not registered (any more) is what unregistering wants: a second
    // unregistration, or one after a half-done registration, succeeds.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) hr = S_OK;
    return hr;
}
