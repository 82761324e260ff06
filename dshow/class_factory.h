// IClassFactory for one entry of g_Templates. A class object counts among the
// module's live objects (DllCanUnloadNow) while it exists, besides LockServer.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "dshow/factory_template.h"

namespace dshow {

class CClassFactory : public CUnknown, public IClassFactory {
  public:
    explicit CClassFactory(const CFactoryTemplate* entry);

    DSHOW_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // An outer object goes only with IID_IUnknown (else E_NOINTERFACE). A null
    // creation result is its HRESULT if that failed, else E_OUTOFMEMORY; an
    // object built with a failing HRESULT is destroyed. The interface comes
    // from the object's NonDelegatingQueryInterface, with a reference held
    // around the call so that a refusal destroys the object.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

  private:
    const CFactoryTemplate* entry_;
};

}  // namespace dshow
