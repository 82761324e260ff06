// Small helpers for the Windows tests: COM per test, child processes with
// captured output, and paths of the build.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>

#include "dshow/com_ptr.h"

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

// The one owning COM pointer of the code under test.
using dshow::ComPtr;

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
