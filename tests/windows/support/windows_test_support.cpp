#include "tests/windows/support/windows_test_support.h"

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <ctime>
#include <vector>

namespace quarv_test {

CreateProcessFunction create_process = CreateProcessW;

namespace {

// How long a marked child may take to make its start mark (scripts/wine-run
// waits as long).
constexpr DWORD kChildStartTimeoutMs = 30000;

bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
    return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

// This process's environment with QUARV_START_MARK naming mark.
std::vector<wchar_t> EnvironmentWithMark(const std::wstring& mark) {
    std::vector<wchar_t> block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* s = strings; *s; s += std::wcslen(s) + 1) {
        if (StartsWith(s, L"QUARV_START_MARK=") || StartsWith(s, L"QUARV_END_MARK=")) continue;
        block.insert(block.end(), s, s + std::wcslen(s) + 1);
    }
    FreeEnvironmentStringsW(strings);
    const std::wstring variable = L"QUARV_START_MARK=" + mark;
    block.insert(block.end(), variable.begin(), variable.end());
    block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// A start mark's name of this process's own, new for each start.
std::wstring NewMarkPath() {
    static std::atomic<unsigned> starts{0};
    wchar_t directory[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, directory);
    if (length == 0 || length >= MAX_PATH) directory[0] = L'\0';
    return std::wstring(directory) + L"quarv-start-" + std::to_wstring(GetCurrentProcessId()) +
           L"-" + std::to_wstring(starts++);
}

enum class ChildState { kStarted, kEnded, kHung };

// Waits until the child has made its start mark, or has ended without it,
// or has not made it in time (then it is stopped).
ChildState WaitForStartMark(HANDLE process, const std::wstring& mark) {
    const auto marked = [&] { return GetFileAttributesW(mark.c_str()) != INVALID_FILE_ATTRIBUTES; };
    for (DWORD waited = 0; waited < kChildStartTimeoutMs; waited += 20) {
        if (marked()) return ChildState::kStarted;
        if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0)
            return marked() ? ChildState::kStarted : ChildState::kEnded;
    }
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    return ChildState::kHung;
}

// Says on standard error, and in the log the tier's summary counts, that a
// child's start failed and is made again.
void LogRetry(const std::wstring& command_line, const std::string& why) {
    std::fprintf(stderr, "windows test: Wine did not start %ls (%s); starting it again\n",
                 command_line.c_str(), why.c_str());
    char log[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("QUARV_START_RETRY_LOG", log, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    // wine-run names it as the host does; a test may name a Windows path.
    const std::wstring path = log[0] == '/' ? WindowsPath(log) : Widen(log);
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    char time_text[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(time_text, sizeof(time_text), "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    std::string line = std::string(time_text) + " child ";
    for (wchar_t c : command_line) line += c < 128 ? char(c) : '?';
    line += ": " + why + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

bool StartChild(const ChildStart& start, PROCESS_INFORMATION* process) {
    for (int attempt = 0;; ++attempt) {
        const bool marked = start.marks == ChildMarks::kStart;
        const std::wstring mark = marked ? NewMarkPath() : std::wstring();
        std::vector<wchar_t> environment;
        if (marked) environment = EnvironmentWithMark(mark);
        std::vector<wchar_t> line(start.command_line.begin(), start.command_line.end());
        line.push_back(L'\0');
        STARTUPINFOW startup = start.startup;
        startup.cb = sizeof(startup);
        const DWORD flags = start.flags | (marked ? CREATE_UNICODE_ENVIRONMENT : 0);
        *process = {};
        std::string why;
        if (!create_process(nullptr, line.data(), nullptr, nullptr, start.inherit_handles, flags,
                            marked ? environment.data() : nullptr, nullptr, &startup, process)) {
            const DWORD error = GetLastError();
            if (error != ERROR_INTERNAL_ERROR || attempt == kChildStartRetries) {
                SetLastError(error);
                return false;
            }
            why = "CreateProcess error " + std::to_string(error);
        } else {
            if (!marked) return true;
            const ChildState state = WaitForStartMark(process->hProcess, mark);
            DeleteFileW(mark.c_str());
            if (state == ChildState::kStarted || attempt == kChildStartRetries) return true;
            DWORD status = 0;
            GetExitCodeProcess(process->hProcess, &status);
            CloseHandle(process->hThread);
            CloseHandle(process->hProcess);
            why = state == ChildState::kHung
                      ? "no start mark after " + std::to_string(kChildStartTimeoutMs / 1000) + " s"
                      : "status " + std::to_string(status) + ", no start mark";
        }
        LogRetry(start.command_line, why);
    }
}

ProcessResult RunProcess(const std::wstring& command_line, ChildMarks marks, DWORD timeout_ms) {
    ProcessResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    ChildStart start;
    start.command_line = command_line;
    start.marks = marks;
    start.inherit_handles = TRUE;
    start.flags = CREATE_NO_WINDOW;
    start.startup.dwFlags = STARTF_USESTDHANDLES;
    start.startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.startup.hStdOutput = write_end;
    start.startup.hStdError = write_end;
    PROCESS_INFORMATION process = {};
    const bool started = StartChild(start, &process);
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        return result;
    }
    // Drain the pipe while the child runs, and stop when the child is gone:
    // Wine's helper processes that the child starts inherit the pipe and may
    // hold it open long after.
    auto drain = [&] {
        DWORD available = 0;
        char buffer[4096];
        while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available) {
            DWORD got = 0;
            if (!ReadFile(read_end, buffer, sizeof(buffer), &got, nullptr) || !got) break;
            result.output.append(buffer, got);
        }
    };
    DWORD waited = 0;
    for (;;) {
        DWORD wait = WaitForSingleObject(process.hProcess, 20);
        drain();
        if (wait == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &result.exit_code);
            break;
        }
        waited += 20;
        if (waited >= timeout_ms) {
            TerminateProcess(process.hProcess, 1);
            break;
        }
    }
    CloseHandle(read_end);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

std::wstring WindowsPath(const char* unix_path) {
    std::wstring path = L"Z:";
    for (const char* c = unix_path; *c; ++c) path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return path;
}

std::wstring GuidString(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

}  // namespace quarv_test
