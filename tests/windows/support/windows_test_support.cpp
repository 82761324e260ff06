#include "tests/windows/support/windows_test_support.h"

#include <vector>

namespace quarv_test {

ProcessResult RunProcess(const std::wstring& command_line, DWORD timeout_ms) {
    ProcessResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION process = {};
    std::vector<wchar_t> line(command_line.begin(), command_line.end());
    line.push_back(L'\0');
    BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &startup, &process);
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
