// The start mark of scripts/wine-run and of the Windows tests' child starts
// (tests/windows/support/windows_test_support.h): before any other code of
// the program runs, the file QUARV_START_MARK names is created. A run
// without it never reached the program: Wine failed to start it, the only
// run that is started again. Linked into every Windows test program (with
// tests/wine_run_marks.cpp) and into the tests' own builds of quarv-play and
// quarv-convert (quarv_marked_build in tests/CMakeLists.txt), never into the
// programs users get; without the variable it does nothing but take
// QUARV_END_MARK out of the environment as well.
#include <windows.h>

// The end mark's path, for tests/wine_run_marks.cpp (empty if not set).
extern "C" wchar_t quarv_end_mark[MAX_PATH];
wchar_t quarv_end_mark[MAX_PATH];

namespace {

// Moves the variable's value into path (empty if it is not set), so that
// processes the program starts do not write the marks of the program watched.
void TakeVariable(const wchar_t* name, wchar_t* path) {
    const DWORD length = GetEnvironmentVariableW(name, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) path[0] = L'\0';
    SetEnvironmentVariableW(name, nullptr);
}

struct StartMark {
    StartMark() {
        wchar_t start_mark[MAX_PATH];
        TakeVariable(L"QUARV_START_MARK", start_mark);
        TakeVariable(L"QUARV_END_MARK", quarv_end_mark);
        if (start_mark[0] == L'\0') return;
        const HANDLE file = CreateFileW(start_mark, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

// The first of the program's static initialisers (priority 101 runs first).
StartMark start_mark __attribute__((init_priority(101)));

}  // namespace
