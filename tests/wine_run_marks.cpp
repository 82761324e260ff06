// Part of every Windows test program, for scripts/wine-run, with the start
// mark (tests/wine_start_mark.cpp: before any other code of the program runs,
// the file QUARV_START_MARK names is created): once main has returned, its
// status is written to the file QUARV_END_MARK names.
// A run without the start mark never reached the program: Wine failed to
// start it, the only run wine-run starts again. A run whose Wine process died
// of a signal after the end mark ended as the program said: Wine crashed
// taking the finished process down.
#include <windows.h>

#include <cstdio>

// Taken from the environment with the start mark (tests/wine_start_mark.cpp).
extern "C" wchar_t quarv_end_mark[MAX_PATH];

// main itself, renamed by the linker (--wrap=main): its status is recorded as
// it returns.
extern "C" int __real_main(int argc, char** argv);

extern "C" int __wrap_main(int argc, char** argv) {
    const int status = __real_main(argc, argv);
    if (quarv_end_mark[0] != L'\0') {
        const HANDLE file = CreateFileW(quarv_end_mark, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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
