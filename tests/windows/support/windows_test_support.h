// Small helpers for the Windows tests: COM per test, owning interface
// pointers, child processes with captured output, and paths of the build.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>
#include <utility>

namespace quarv_test {

// COM initialised for the scope of a test (multithreaded, like a graph).
class ComScope {
  public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    HRESULT result() const { return hr_; }

  private:
    HRESULT hr_;
};

// One reference to a COM interface, released at the end of its scope.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(const ComPtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes over a reference the caller already holds.
    static ComPtr attach(T* p) {
        ComPtr result;
        result.p_ = p;
        return result;
    }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held first.
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    template <class U>
    HRESULT As(REFIID iid, ComPtr<U>* out) const {
        return p_ ? p_->QueryInterface(iid, out->put_void()) : E_POINTER;
    }

  private:
    T* p_ = nullptr;
};

struct ProcessResult {
    DWORD exit_code = ~0u;  // ~0 when the process could not run or timed out
    std::string output;     // standard output and error together
};

// Runs command_line (e.g. L"reg query HKCR\\CLSID") and waits for it.
ProcessResult RunProcess(const std::wstring& command_line, DWORD timeout_ms = 60000);

// A path of the build tree (Unix form, as CMake knows it) as Windows sees it
// under Wine (drive Z: is the root).
std::wstring WindowsPath(const char* unix_path);

std::wstring GuidString(REFGUID guid);

std::wstring Widen(const std::string& text);

}  // namespace quarv_test
