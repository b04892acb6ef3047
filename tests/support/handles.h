// The owners of the handles that only the tests hold, on the library's own owner template: each
// value is released once, when its owner lets it go.
#pragma once

#include "platform/unique_handle.h"

#include <windows.h>

namespace support {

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
using KernelHandle = kelmira::NullHandle<HANDLE, CloseHandle>;
// A snapshot of the system's processes or threads from CreateToolhelp32Snapshot, which answers
// INVALID_HANDLE_VALUE when it fails and is closed with CloseHandle, as a file handle is.
using SnapshotHandle = kelmira::InvalidValueHandle<CloseHandle>;
// A search from FindFirstFileW.
using FindHandle = kelmira::InvalidValueHandle<FindClose>;
// A module from LoadLibraryExW.
using ModuleHandle = kelmira::NullHandle<HMODULE, FreeLibrary>;
// A menu loaded from resources and attached to no window.
using MenuHandle = kelmira::NullHandle<HMENU, DestroyMenu>;
// A buffer in another process, for messages whose answers carry no buffer across processes.
using RemoteBuffer = kelmira::UniqueHandle<RemoteBufferTraits>;
// A view of shared memory, such as a block that two processes share.
using MappedView = kelmira::NullHandle<void*, UnmapViewOfFile>;
// Pages of this process's own memory, such as code that a test writes.
using VirtualMemory = kelmira::UniqueHandle<VirtualMemoryTraits>;
// A hook procedure installed with SetWindowsHookExW.
using WindowsHook = kelmira::NullHandle<HHOOK, UnhookWindowsHookEx>;

} // namespace support
