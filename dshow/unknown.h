// The non-delegating IUnknown that every COM object of the module is built on,
// with aggregation: an object created with an outer object hands its
// QueryInterface/AddRef/Release on every interface to that owner, and only
// the non-delegating trio (reachable through IID_IUnknown of the inner object)
// manages its own lifetime.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>

namespace dshow {

// Same vtable layout as IUnknown, so the outer object can hold it as one.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Base of every object the class factory creates. Counts itself among the
// module's live objects (DllCanUnloadNow) from construction to destruction.
// The reference count starts at 0: the creator takes the first reference.
class CUnknown : public INonDelegatingUnknown {
  public:
    // outer: the aggregating object, or null for a stand-alone object.
    explicit CUnknown(IUnknown* outer);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    // Answers IID_IUnknown with the non-delegating unknown; E_NOINTERFACE else.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // Where the interfaces' IUnknown methods go: the outer object, else this.
    IUnknown* GetOwner() const { return owner_; }

  protected:
    // Stores itf in *out with one added reference; S_OK.
    static HRESULT GetInterface(IUnknown* itf, void** out);

  private:
    IUnknown* owner_;
    std::atomic<LONG> refs_{0};
};

// The module-wide count of live objects and server locks (DllCanUnloadNow).
LONG ActiveObjectCount();
void IncrementServerLocks();
void DecrementServerLocks();
LONG ServerLockCount();

}  // namespace dshow

// Declares the three IUnknown methods of every interface a class implements,
// forwarding to the owner. Put it in the public part of the most-derived class
// that adds interfaces of its own.
#define DSHOW_DECLARE_IUNKNOWN                                                  \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { \
        return GetOwner()->QueryInterface(iid, out);                            \
    }                                                                           \
    ULONG STDMETHODCALLTYPE AddRef() override {                                 \
        return GetOwner()->AddRef();                                            \
    }                                                                           \
    ULONG STDMETHODCALLTYPE Release() override {                                \
        return GetOwner()->Release();                                           \
    }
