// StartChild starts again only a start that Wine failed: CreateProcess
// failing with ERROR_INTERNAL_ERROR (played by a stand-in for CreateProcessW),
// or a child that marks its start ending without the mark (played by cmd,
// which makes none). Each retry is a line of the log the test names.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/windows/support/windows_test_support.h"

namespace quarv_test {
namespace {

int failures_left = 0;
// The tier's log of retried starts (empty when the test runs by hand).
std::wstring tier_log;

// The stand-in's ERROR_INTERNAL_ERROR first, as often as failures_left says,
// then the real CreateProcessW. Wine failing a real start is the host's
// fault, not the stand-in's: made again here, up to three times, and logged
// in the tier's log, so that the test's own log counts the stand-in's alone.
BOOL WINAPI FailingCreateProcess(LPCWSTR application, LPWSTR command_line,
                                 LPSECURITY_ATTRIBUTES process_attributes,
                                 LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles,
                                 DWORD flags, LPVOID environment, LPCWSTR directory,
                                 LPSTARTUPINFOW startup, LPPROCESS_INFORMATION process) {
    if (failures_left > 0) {
        --failures_left;
        SetLastError(ERROR_INTERNAL_ERROR);
        return FALSE;
    }
    for (int attempt = 0;; ++attempt) {
        if (CreateProcessW(application, command_line, process_attributes, thread_attributes,
                           inherit_handles, flags, environment, directory, startup, process))
            return TRUE;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == kChildStartRetries) return FALSE;
        if (FILE* log = tier_log.empty() ? nullptr : _wfopen(tier_log.c_str(), L"ab")) {
            std::fprintf(log, "process_start_test: CreateProcess error 1359 of %ls\n",
                         command_line);
            std::fclose(log);
        }
    }
}

std::wstring ThisProgram() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

struct Case {
    const char* name;
    std::wstring command_line;
    ChildMarks marks;
    int failed_creates;  // ERROR_INTERNAL_ERROR from the first CreateProcess calls
    bool started;
    DWORD error;   // GetLastError when not started
    DWORD status;  // the child's exit code when started
    int retries;   // lines of the log
};

// StartChild's retries are logged in a file of the test's own, not in the
// tier's.
class ProcessStart : public testing::Test {
  protected:
    void SetUp() override {
        wchar_t directory[MAX_PATH];
        GetTempPathW(MAX_PATH, directory);
        log_ = std::wstring(directory) + L"quarv-start-retries-" +
               std::to_wstring(GetCurrentProcessId());
        DeleteFileW(log_.c_str());
        saved_length_ = GetEnvironmentVariableW(L"QUARV_START_RETRY_LOG", saved_, MAX_PATH);
        if (saved_length_ && saved_length_ < MAX_PATH && saved_[0] == L'/')
            tier_log = WindowsPath(std::string(saved_, saved_ + saved_length_).c_str());
        SetEnvironmentVariableW(L"QUARV_START_RETRY_LOG", log_.c_str());
        create_process = FailingCreateProcess;
    }
    void TearDown() override {
        create_process = CreateProcessW;
        failures_left = 0;
        tier_log.clear();
        SetEnvironmentVariableW(L"QUARV_START_RETRY_LOG",
                                saved_length_ && saved_length_ < MAX_PATH ? saved_ : nullptr);
        DeleteFileW(log_.c_str());
    }
    int LoggedRetries() const {
        FILE* file = _wfopen(log_.c_str(), L"rb");
        if (!file) return 0;
        int lines = 0;
        for (int c; (c = std::fgetc(file)) != EOF;) lines += c == '\n';
        std::fclose(file);
        return lines;
    }

    std::wstring log_;

  private:
    wchar_t saved_[MAX_PATH] = {};
    DWORD saved_length_ = 0;
};

TEST_F(ProcessStart, StartsAgainOnlyWhatWineFailedToStart) {
    const std::wstring self = L"\"" + ThisProgram() + L"\" --gtest_filter=-*";
    const Case cases[] = {
        {"a marked child that starts runs once", self, ChildMarks::kStart, 0, true, 0, 0, 0},
        {"a child's own failure is not run again", L"cmd /c exit 3", ChildMarks::kNone, 0, true, 0,
         3, 0},
        {"failed creations are made again", self, ChildMarks::kStart, 2, true, 0, 0, 2},
        {"an unmarked child's failed creation too", L"cmd /c exit 0", ChildMarks::kNone, 1, true, 0,
         0, 1},
        {"creations that keep failing end after three retries", self, ChildMarks::kStart, 4, false,
         ERROR_INTERNAL_ERROR, 0, 3},
        {"a program that is not there is no retry", L"quarv-no-such-program.exe",
         ChildMarks::kStart, 0, false, ERROR_FILE_NOT_FOUND, 0, 0},
        {"a marked child ending without its mark runs again, three times at most", L"cmd /c exit 3",
         ChildMarks::kStart, 0, true, 0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(log_.c_str());
        failures_left = c.failed_creates;
        ChildStart start;
        start.command_line = c.command_line;
        start.marks = c.marks;
        start.flags = CREATE_NO_WINDOW;
        PROCESS_INFORMATION process{};
        const bool started = StartChild(start, &process);
        const DWORD error = GetLastError();
        ASSERT_EQ(started, c.started);
        if (started) {
            EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
            DWORD status = ~0u;
            GetExitCodeProcess(process.hProcess, &status);
            EXPECT_EQ(status, c.status);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(LoggedRetries(), c.retries);
    }
}

}  // namespace
}  // namespace quarv_test
