// ComPtr<T>: one owned reference to a COM interface (or to an object of ours
// with AddRef/Release), released when the pointer goes. Copying takes another
// reference, moving hands the one over.
//
// Made from a raw pointer, it takes a reference of its own; attach() adopts a
// reference the caller already holds (what a creation function or an
// out-parameter delivers); put() is the out-parameter itself. detach() and
// CopyTo() hand a reference out through an interface's out-parameter, as COM
// wants it.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstddef>
#include <utility>

namespace dshow {

template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    explicit ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes over a reference the caller holds.
    static ComPtr attach(T* p) {
        ComPtr result;
        result.p_ = p;
        return result;
    }
    // Gives up the reference without releasing it.
    T* detach() { return std::exchange(p_, nullptr); }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    // Holds p (with a reference of its own) instead.
    void reset(T* p) { *this = ComPtr(p); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // For out-parameters: releases what is held first.
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    // *out = the pointer with a reference for the receiver (null stays null).
    void CopyTo(T** out) const {
        *out = p_;
        if (p_) p_->AddRef();
    }

    // QueryInterface for U; E_POINTER when empty.
    template <class U>
    HRESULT As(REFIID iid, ComPtr<U>* out) const {
        if (!p_) {
            out->reset();
            return E_POINTER;
        }
        return p_->QueryInterface(iid, out->put_void());
    }
    template <class U>
    HRESULT As(ComPtr<U>* out) const {
        return As(__uuidof(U), out);
    }

  private:
    T* p_ = nullptr;
};

}  // namespace dshow
