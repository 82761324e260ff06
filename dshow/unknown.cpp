#include "dshow/unknown.h"

#include <atomic>

namespace dshow {
namespace {
std::atomic<LONG> g_objects{0};
std::atomic<LONG> g_locks{0};
}  // namespace

LONG ActiveObjectCount() {
    return g_objects.load();
}
void IncrementServerLocks() {
    ++g_locks;
}
void DecrementServerLocks() {
    --g_locks;
}
LONG ServerLockCount() {
    return g_locks.load();
}

CUnknown::CUnknown(IUnknown* outer)
    : owner_(outer ? outer
                   : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this))) {
    ++g_objects;
}

CUnknown::~CUnknown() {
    --g_objects;
}

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown)) {
        return GetInterface(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)),
                            out);
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() {
    return static_cast<ULONG>(++refs_);
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
    LONG left = --refs_;
    if (left == 0) {
        // Guards against a release that the destructor's own calls trigger
        // (an interface obtained and released while tearing down).
        refs_ = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(left);
}

HRESULT CUnknown::GetInterface(IUnknown* itf, void** out) {
    if (!out) return E_POINTER;
    *out = itf;
    itf->AddRef();
    return S_OK;
}

}  // namespace dshow
