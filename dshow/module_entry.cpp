#include "dshow/module_entry.h"

#include <new>

#include "dshow/class_factory.h"
#include "dshow/factory_template.h"

namespace dshow {
namespace {
HINSTANCE g_instance = nullptr;
DWORD g_platform = 0;
}  // namespace

HINSTANCE ModuleInstance() {
    return g_instance;
}
DWORD ModulePlatform() {
    return g_platform;
}

}  // namespace dshow

BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID /*reserved*/) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: {
            DisableThreadLibraryCalls(instance);
            dshow::g_instance = instance;
            // Every system the module runs on is of the NT family; GetVersionEx
            // would only say so at the price of a deprecation warning.
            dshow::g_platform = VER_PLATFORM_WIN32_NT;
            for (int i = 0; i < g_cTemplates; ++i) {
                if (g_Templates[i].m_lpfnInit)
                    g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
            }
            break;
        }
        case DLL_PROCESS_DETACH:
            for (int i = 0; i < g_cTemplates; ++i) {
                if (g_Templates[i].m_lpfnInit)
                    g_Templates[i].m_lpfnInit(FALSE, g_Templates[i].m_ClsID);
            }
            break;
        default:
            break;
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IClassFactory) && !IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
    for (int i = 0; i < g_cTemplates; ++i) {
        if (!g_Templates[i].IsClassID(clsid)) continue;
        auto* factory = new (std::nothrow) dshow::CClassFactory(&g_Templates[i]);
        if (!factory) return E_OUTOFMEMORY;
        factory->NonDelegatingAddRef();
        HRESULT hr = factory->NonDelegatingQueryInterface(iid, out);
        factory->NonDelegatingRelease();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
    return dshow::ActiveObjectCount() == 0 && dshow::ServerLockCount() == 0 ? S_OK : S_FALSE;
}
