// Part of every Windows test program, for scripts/wine-run. Before any other
// code of the program runs, the file QUARV_START_MARK names is created; once
// main has returned, its status is written to the file QUARV_END_MARK names.
// A run without the start mark never reached the program: Wine failed to
// start it, the only run wine-run starts again. A run whose Wine process died
// of a signal after the end mark ended as the program said: Wine crashed
// taking the finished process down.
#include <windows.h>

#include <cstdio>

namespace {

wchar_t end_mark[MAX_PATH];

// Moves the variable's value into path (empty if it is not set), so that
// processes the test starts do not write the marks of the program watched.
void TakeVariable(const wchar_t* name, wchar_t* path) {
    const DWORD length = GetEnvironmentVariableW(name, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) path[0] = L'\0';
    SetEnvironmentVariableW(name, nullptr);
}

struct StartMark {
    StartMark() {
        wchar_t start_mark[MAX_PATH];
        TakeVariable(L"QUARV_START_MARK", start_mark);
        TakeVariable(L"QUARV_END_MARK", end_mark);
        if (start_mark[0] == L'\0') return;
        const HANDLE file = CreateFileW(start_mark, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

// The first of the program's static initialisers (priority 101 runs first).
StartMark start_mark __attribute__((init_priority(101)));

}  // namespace

// main itself, renamed by the linker (--wrap=main): its status is recorded as
// it returns.
extern "C" int __real_main(int argc, char** argv);

extern "C" int __wrap_main(int argc, char** argv) {
    const int status = __real_main(argc, argv);
    if (end_mark[0] != L'\0') {
        const HANDLE file = CreateFileW(end_mark, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char text[16];
            const int length = std::snprintf(text, sizeof(text), "%d\n", status);
            DWORD written = 0;
            WriteFile(file, text, DWORD(length), &written, nullptr);
            CloseHandle(file);
        }
    }
    return status;
}
