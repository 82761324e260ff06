// Part of every Windows test program. scripts/wine-run names a file in
// QUARV_START_MARK; this creates it before any other code of the program runs,
// so a run that ends without the file never reached the program: Wine failed
// to start it, and that is the only failure wine-run starts again.
#include <windows.h>

namespace {

struct StartMark {
    StartMark() {
        wchar_t path[MAX_PATH];
        const DWORD length = GetEnvironmentVariableW(L"QUARV_START_MARK", path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return;
        // Processes the test starts are not the ones being watched.
        SetEnvironmentVariableW(L"QUARV_START_MARK", nullptr);
        const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

// The first of the program's static initialisers (priority 101 runs first).
StartMark start_mark __attribute__((init_priority(101)));

}  // namespace
