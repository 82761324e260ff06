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

using NtGetNextThreadFn = LONG(NTAPI*)(HANDLE process, HANDLE thread, ACCESS_MASK access,
                                       ULONG attributes, ULONG flags, PHANDLE next);

// Every thread of this process the system knows, started or not; -1 without
// ntdll's NtGetNextThread (a tool-help snapshot would do, at a hundred times
// the cost under Wine).
int process_threads() {
    static const auto next_thread = reinterpret_cast<NtGetNextThreadFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtGetNextThread")));
    if (!next_thread) return -1;
    int threads = 0;
    HANDLE thread = nullptr, next = nullptr;
    while (next_thread(GetCurrentProcess(), thread, SYNCHRONIZE, 0, 0, &next) >= 0) {
        if (thread) CloseHandle(thread);
        thread = next;
        ++threads;
    }
    if (thread) CloseHandle(thread);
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
