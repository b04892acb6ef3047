// Drives WndKelmira.exe from a test as a person would: starts copies of it, finds their windows
// and message boxes, presses buttons, closes windows and reads exit codes. Every wait polls its
// condition until a generous time-out.
#pragma once

#include "handles.h"

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace e2e {

constexpr std::chrono::milliseconds kTimeout{20000};

// The program's path: WndKelmira.exe beside the running test program.
std::wstring ProgramPath();

using support::KernelHandle;

// A started copy of the program. Move-only; a copy still running when its owner goes away is
// terminated, so that a failed test leaves nothing behind for the next one. Each copy runs in a
// job that ends it when the test program itself is killed, as on a time-out.
class Process {
  public:
    // Starts the program, with `arguments` after its name on the command line, and with
    // `show_mode` in its start-up information (STARTF_USESHOWWINDOW) when there is one; the
    // returned process is empty (IsValid() false) when it cannot be started.
    static Process Start(const std::wstring& arguments = L"",
                         std::optional<WORD> show_mode = std::nullopt);
    // Starts the program file `program`, given by its full path, in its own folder.
    static Process StartFile(const std::wstring& program, const std::wstring& arguments = L"",
                             std::optional<WORD> show_mode = std::nullopt);

    Process() = default;
    Process(Process&& other) noexcept = default;
    Process& operator=(Process&& other) noexcept = default;
    ~Process() { Terminate(); }

    bool IsValid() const { return handle_.Get() != nullptr; }
    DWORD Id() const { return id_; }
    HANDLE Handle() const { return handle_.Get(); }

    // The exit code once the process has ended, or nothing when it is still running after
    // `timeout`. An exit value of -1 reads as 0xFFFFFFFF.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout = kTimeout) const;

  private:
    Process(KernelHandle job, KernelHandle handle, DWORD id)
        : job_(std::move(job)), handle_(std::move(handle)), id_(id) {}
    void Terminate();

    KernelHandle job_;
    KernelHandle handle_;
    DWORD id_ = 0;
};

// Polls `condition` until it yields a window (or other truthy value) or `timeout` passes; the
// last value it gave is returned.
template <typename Condition>
auto WaitFor(Condition condition, std::chrono::milliseconds timeout = kTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto result = condition();
        if (result || std::chrono::steady_clock::now() >= deadline) {
            return result;
        }
        Sleep(20);
    }
}

// The search of one FindTopLevelWindow call, handed to EnumWindows. Its callback is a CALLBACK
// function of its own: a lambda has the wrong calling convention on 32-bit Windows.
template <typename Accept> struct TopLevelWindowSearch {
    DWORD process_id;
    Accept& accept;
    HWND found;

    static BOOL CALLBACK Check(HWND window, LPARAM context) {
        auto& search = *reinterpret_cast<TopLevelWindowSearch*>(context);
        DWORD owner_id = 0;
        GetWindowThreadProcessId(window, &owner_id);
        if (owner_id != search.process_id || !search.accept(window)) {
            return TRUE;
        }
        search.found = window;
        return FALSE;
    }
};

// The first top-level window of the process `process_id`, shown or hidden, for which `accept`
// holds.
template <typename Accept> HWND FindTopLevelWindow(DWORD process_id, Accept accept) {
    TopLevelWindowSearch<Accept> search{process_id, accept, nullptr};
    EnumWindows(TopLevelWindowSearch<Accept>::Check, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring WindowText(HWND window);
std::wstring WindowClassName(HWND window);

// The process's top-level window of class MainWndClass, or nullptr.
HWND FindMainWindow(const Process& process);
// Waits until the process's main window exists and is visible; nullptr after the time-out.
HWND WaitForMainWindow(const Process& process);

// The process's message box (a top-level #32770 dialog) whose text is `text`, or nullptr.
HWND FindMessageBox(const Process& process, const std::wstring& text);
HWND WaitForMessageBox(const Process& process, const std::wstring& text);

// Answers a message box or dialog as its OK button would.
void PressOk(HWND dialog);
// Asks a window to close, as its close button does.
void RequestClose(HWND window);

} // namespace e2e
