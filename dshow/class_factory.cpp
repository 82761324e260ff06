#include "dshow/class_factory.h"

namespace dshow {

CClassFactory::CClassFactory(const CFactoryTemplate* entry) : CUnknown(nullptr), entry_(entry) {}

HRESULT STDMETHODCALLTYPE CClassFactory::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IClassFactory))
        return GetInterface(static_cast<IClassFactory*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer && !IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
    HRESULT hr = S_OK;
    CUnknown* object = nullptr;
    try {
        object = entry_->m_lpfnNew(outer, &hr);
    } catch (...) {
        // A creation function is not supposed to throw; none crosses COM.
        return E_OUTOFMEMORY;
    }
    if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete object;
        return hr;
    }
    object->NonDelegatingAddRef();
    hr = object->NonDelegatingQueryInterface(iid, out);
    object->NonDelegatingRelease();
    return hr;
}

HRESULT STDMETHODCALLTYPE CClassFactory::LockServer(BOOL lock) {
    if (lock)
        IncrementServerLocks();
    else
        DecrementServerLocks();
    return S_OK;
}

}  // namespace dshow
