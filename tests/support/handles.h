// The owners of the handles that only the tests hold, on the library's own owner template: each
// value is released once, when its owner lets it go. Unlike the library's owners, these keep the
// thread's last error across a release, so that a test reads the code of the call it made, not
// one that a CloseHandle on the way changed.
#pragma once

#include "platform/unique_handle.h"

#include <windows.h>

#include <utility>

namespace support {

// Traits that release as Traits do and then put the thread's last error back.
template <typename Traits> struct LastErrorKeepingTraits : Traits {
    LastErrorKeepingTraits() = default;
    // From the traits that it wraps, such as a remote buffer's with its process.
    LastErrorKeepingTraits(Traits traits) : Traits(std::move(traits)) {}
    void Release(typename Traits::Value value) const {
        const DWORD error = GetLastError();
        Traits::Release(value);
        SetLastError(error);
    }
};

// The library's NullHandle and InvalidValueHandle, keeping the last error.
template <typename T, auto ReleaseFunction>
using NullHandle =
    kelmira::UniqueHandle<LastErrorKeepingTraits<kelmira::NullInvalidTraits<T, ReleaseFunction>>>;
template <auto ReleaseFunction>
using InvalidValueHandle =
    kelmira::UniqueHandle<LastErrorKeepingTraits<kelmira::InvalidValueTraits<ReleaseFunction>>>;

// Memory reserved and committed with VirtualAlloc.
struct VirtualMemoryTraits {
    using Value = void*;
    static Value Invalid() { return nullptr; }
    static void Release(Value memory) { VirtualFree(memory, 0, MEM_RELEASE); }
};

// Memory committed in another process with VirtualAllocEx; the owner keeps that process.
struct RemoteBufferTraits {
    using Value = void*;
    HANDLE process = nullptr;
    static Value Invalid() { return nullptr; }
    void Release(Value address) const { VirtualFreeEx(process, address, 0, MEM_RELEASE); }
};

// A process, thread, job, pipe, event or file mapping handle.
using KernelHandle = NullHandle<HANDLE, CloseHandle>;
// A snapshot of the system's processes or threads from CreateToolhelp32Snapshot, which answers
// INVALID_HANDLE_VALUE when it fails and is closed with CloseHandle, as a file handle is.
using SnapshotHandle = InvalidValueHandle<CloseHandle>;
// A search from FindFirstFileW.
using FindHandle = InvalidValueHandle<FindClose>;
// A module from LoadLibraryExW.
using ModuleHandle = NullHandle<HMODULE, FreeLibrary>;
// A menu loaded from resources and attached to no window.
using MenuHandle = NullHandle<HMENU, DestroyMenu>;
// A buffer in another process, for messages whose answers carry no buffer across processes.
using RemoteBuffer = kelmira::UniqueHandle<LastErrorKeepingTraits<RemoteBufferTraits>>;
// A view of shared memory, such as a block that two processes share.
using MappedView = NullHandle<void*, UnmapViewOfFile>;
// Pages of this process's own memory, such as code that a test writes.
using VirtualMemory = kelmira::UniqueHandle<LastErrorKeepingTraits<VirtualMemoryTraits>>;
// A hook procedure installed with SetWindowsHookExW.
using WindowsHook = NullHandle<HHOOK, UnhookWindowsHookEx>;

} // namespace support
