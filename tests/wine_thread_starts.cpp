// Part of every Windows test program. 32-bit Wine now and then crashes in its
// own signal handling (SIGSEGV, status 139, after the program's last output)
// when a process ends while one of its threads is still being started.
// GoogleTest on Windows starts such a thread the first time a thread uses its
// per-thread state (a SCOPED_TRACE, a failure), to watch that thread end; a
// test that takes no time then ends the process a moment later. So the
// program's exit waits, for two seconds at most, until every thread of the
// process has been through its start, which the loader marks by calling the
// TLS callback below in the new thread.
#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>

namespace {

// Threads past their start and not yet ending, the main thread not counted.
std::atomic<int> started_threads{0};

void NTAPI count_thread(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) ++started_threads;
    if (reason == DLL_THREAD_DETACH) --started_threads;
}

// The C runtime's TLS directory lists every callback placed between its
// .CRT$XLA and .CRT$XLZ markers.
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK quarv_count_thread =
    count_thread;

// Every thread of this process the system knows, started or not; -1 when the
// snapshot fails.
int process_threads() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    const DWORD process = GetCurrentProcessId();
    int threads = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == process) ++threads;
    CloseHandle(snapshot);
    return threads;
}

// A thread that is ending counts as not started too, and is waited for.
void wait_for_thread_starts() {
    const ULONGLONG deadline = GetTickCount64() + 2000;
    for (;;) {
        const int threads = process_threads();
        if (threads < 0 || threads <= 1 + started_threads) return;
        if (GetTickCount64() >= deadline) return;
        Sleep(1);
    }
}

struct WaitAtExit {
    WaitAtExit() { std::atexit(wait_for_thread_starts); }
};

WaitAtExit wait_at_exit;

}  // namespace
