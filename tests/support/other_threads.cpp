#include "other_threads.h"

#include "handles.h"

#include <tlhelp32.h>

namespace support {

std::set<DWORD> ThreadsOfThisProcess() {
    std::set<DWORD> threads;
    const SnapshotHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.IsValid()) {
        return threads;
    }
    const DWORD process = GetCurrentProcessId();
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL found = Thread32First(snapshot.Get(), &entry); found;
         found = Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID == process) {
            threads.insert(entry.th32ThreadID);
        }
    }
    return threads;
}

bool WaitForOtherThreads(DWORD limit_ms, const std::set<DWORD>& ignored) {
    const ULONGLONG deadline = GetTickCount64() + limit_ms;
    std::set<DWORD> passed = ignored;
    passed.insert(GetCurrentThreadId());
    // A thread may start another before it ends: the snapshot is taken again until it shows
    // none left to wait for. A thread that has ended may still be listed while a handle to it
    // is open; it is waited for once.
    for (;;) {
        bool waited = false;
        for (const DWORD id : ThreadsOfThisProcess()) {
            if (!passed.insert(id).second) {
                continue;
            }
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) {
                return false;
            }
            const KernelHandle thread(OpenThread(SYNCHRONIZE, FALSE, id));
            if (!thread.IsValid()) {
                continue; // ended between the snapshot and now
            }
            if (WaitForSingleObject(thread.Get(), static_cast<DWORD>(deadline - now)) !=
                WAIT_OBJECT_0) {
                return false;
            }
            waited = true;
        }
        if (!waited) {
            return true;
        }
    }
}

} // namespace support
