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

// How a test starts a child process. Wine, under load, now and then fails to
// start one: CreateProcess fails with ERROR_INTERNAL_ERROR (Wine's message:
// "virtual_alloc_first_teb wine: failed to map the shared user data:
// c0000018"), or the process ends before any code of the program ran.
// StartChild starts such a start again, and only such a start, up to
// kChildStartRetries times, each retry said on standard error and appended
// to the file $QUARV_START_RETRY_LOG names (scripts/wine-run's
// PREFIX.start-retries, counted in the tier's summary). The second kind can
// be told only of a child that marks its start (tests/wine_start_mark.cpp:
// the test programs, quarv-play, quarv-convert); Wine's own programs (reg,
// regsvr32) do not, so of theirs only the first kind is started again.
enum class ChildMarks { kNone, kStart };

constexpr int kChildStartRetries = 3;

struct ChildStart {
    std::wstring command_line;
    ChildMarks marks = ChildMarks::kNone;
    BOOL inherit_handles = FALSE;
    DWORD flags = 0;
    STARTUPINFOW startup{};  // its cb is set by StartChild
};

// Starts the child, or returns false with GetLastError's error when it
// cannot. A marked child that Wine never started after all attempts is
// returned as it ended, for its status to count.
bool StartChild(const ChildStart& start, PROCESS_INFORMATION* process);

// The CreateProcessW that StartChild calls; tests of StartChild replace it.
using CreateProcessFunction = decltype(&CreateProcessW);
extern CreateProcessFunction create_process;

struct ProcessResult {
    DWORD exit_code = ~0u;  // ~0 when the process could not run or timed out
    std::string output;     // standard output and error together
};

// Runs command_line (e.g. L"reg query HKCR\\CLSID") and waits for it.
ProcessResult RunProcess(const std::wstring& command_line, ChildMarks marks = ChildMarks::kNone,
                         DWORD timeout_ms = 60000);

// A path of the build tree (Unix form, as CMake knows it) as Windows sees it
// under Wine (drive Z: is the root).
std::wstring WindowsPath(const char* unix_path);

std::wstring GuidString(REFGUID guid);

std::wstring Widen(const std::string& text);

}  // namespace quarv_test
