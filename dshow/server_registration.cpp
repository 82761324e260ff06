// AMovieDllRegisterServer2: the COM server keys of every class in
// g_Templates, and the filter mapper entries of those with setup data.
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <uuids.h>

#include <cwchar>

#include "dshow/com_ptr.h"
#include "dshow/factory_template.h"
#include "dshow/module_entry.h"

namespace {

// "CLSID\{xxxxxxxx-...}"
bool ClassKeyName(REFCLSID clsid, WCHAR (&name)[64]) {
    WCHAR text[40];
    if (StringFromGUID2(clsid, text, 40) == 0) return false;
    std::swprintf(name, 64, L"CLSID\\%ls", text);
    return true;
}

LONG SetString(HKEY key, const WCHAR* value_name, const WCHAR* text) {
    DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(WCHAR));
    return RegSetValueExW(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

// The class key with its name, InprocServer32 with the module's path and
// ThreadingModel "Both". A key that cannot be created fails the registration
// (a COM server whose keys are missing is not registered, whatever we say);
// the values written into created keys are not checked one by one.
HRESULT RegisterServerKeys(const dshow::CFactoryTemplate& entry, const WCHAR* module_path) {
    WCHAR name[64];
    if (!ClassKeyName(*entry.m_ClsID, name)) return E_UNEXPECTED;
    HKEY class_key = nullptr;
    LONG err = RegCreateKeyExW(HKEY_CLASSES_ROOT, name, 0, nullptr, 0, KEY_WRITE, nullptr,
                               &class_key, nullptr);
    if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
    SetString(class_key, nullptr, entry.m_Name ? entry.m_Name : L"");
    HKEY server_key = nullptr;
    err = RegCreateKeyExW(class_key, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr,
                          &server_key, nullptr);
    if (err == ERROR_SUCCESS) {
        SetString(server_key, nullptr, module_path);
        SetString(server_key, L"ThreadingModel", L"Both");
        RegCloseKey(server_key);
    }
    RegCloseKey(class_key);
    return HRESULT_FROM_WIN32(err);
}

HRESULT UnregisterServerKeys(const dshow::CFactoryTemplate& entry) {
    WCHAR name[64];
    if (!ClassKeyName(*entry.m_ClsID, name)) return E_UNEXPECTED;
    LONG err = RegDeleteTreeW(HKEY_CLASSES_ROOT, name);
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return S_OK;
    return HRESULT_FROM_WIN32(err);
}

HRESULT RegisterFilters(BOOL do_register) {
    bool any = false;
    for (int i = 0; i < g_cTemplates; ++i) any = any || g_Templates[i].m_pAMovieSetup_Filter;
    if (!any) return S_OK;
    HRESULT com = CoInitialize(nullptr);
    // Released before COM is uninitialised.
    dshow::ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, mapper.put_void());
    for (int i = 0; SUCCEEDED(hr) && i < g_cTemplates; ++i) {
        const dshow::CFactoryTemplate& entry = g_Templates[i];
        if (!entry.m_pAMovieSetup_Filter) continue;
        if (do_register) {
            hr = mapper->RegisterFilter(*entry.m_ClsID, entry.m_Name, nullptr,
                                        &CLSID_LegacyAmFilterCategory, nullptr,
                                        entry.m_pAMovieSetup_Filter);
        } else {
            hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *entry.m_ClsID);
            if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) hr = S_OK;
        }
    }
    mapper.reset();
    if (SUCCEEDED(com)) CoUninitialize();
    return hr;
}

}  // namespace

HRESULT AMovieDllRegisterServer2(BOOL do_register) {
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(dshow::ModuleInstance(), path, MAX_PATH);
    if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
    if (length >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    for (int i = 0; i < g_cTemplates; ++i) {
        HRESULT hr = do_register ? RegisterServerKeys(g_Templates[i], path)
                                 : UnregisterServerKeys(g_Templates[i]);
        if (FAILED(hr)) return hr;
    }
    return RegisterFilters(do_register);
}
