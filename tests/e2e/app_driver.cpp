/*
 * Starts a program inside a job, then finds its windows by process id and class and posts messages
 * to them. Start leads to StartFile, which hands the job and process handles to the returned
 * Process. The Find functions look once, and the WaitFor ones repeat that look until it succeeds
 * or time runs out. PressOk and RequestClose return before the window has acted, so a caller must
 * wait for the effect.
 */
#include "app_driver.h"

#include "fixtures.h"

#include <iterator>
#include <utility>

namespace e2e {

namespace {

constexpr wchar_t kProgramName[] = L"WndKelmira.exe";
constexpr wchar_t kMainWindowClass[] = L"MainWndClass";
constexpr wchar_t kDialogClass[] = L"#32770";

// A job that ends its processes when its last handle closes, also when the system closes it
// because the test program was killed.
KernelHandle KillOnCloseJob() {
    KernelHandle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    return job;
}

// Holds a reference to the wanted text, so it must not outlive the call that made it.
struct ChildTextSearch {
    const std::wstring& text;
    bool found;
};

BOOL CALLBACK CheckChildText(HWND child, LPARAM context) {
    auto& search = *reinterpret_cast<ChildTextSearch*>(context);
    search.found = _wcsicmp(WindowClassName(child).c_str(), L"Static") == 0 &&
                   WindowText(child) == search.text;
    // FALSE ends the enumeration at the first match; going on would let a later child overwrite
    // `found`.
    return !search.found;
}

bool HasChildWithText(HWND parent, const std::wstring& text) {
    ChildTextSearch search{text, false};
    EnumChildWindows(parent, CheckChildText, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

std::wstring ProgramPath() {
    // Nothing is put between the two parts, so the folder must end in its own separator.
    return fixtures::FolderOfThisProgram() + kProgramName;
}

Process Process::Start(const std::wstring& arguments, std::optional<WORD> show_mode) {
    return StartFile(ProgramPath(), arguments, show_mode);
}

Process Process::StartFile(const std::wstring& program, const std::wstring& arguments,
                           std::optional<WORD> show_mode) {
    // The quotes keep a path with spaces in one piece as the first argument. The string is not
    // const because CreateProcessW may write to the command line.
    std::wstring command_line = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        command_line += L" " + arguments;
    }
    KernelHandle job = KillOnCloseJob();
    const std::wstring folder = program.substr(0, program.find_last_of(L"\\/") + 1);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (show_mode) {
        // Without this flag Windows ignores wShowWindow.
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = *show_mode;
    }
    PROCESS_INFORMATION started = {};
    // Suspended until it is in the job, so that not even its start escapes it.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED, nullptr, folder.c_str(), &startup, &started)) {
        return Process();
    }
    // Needed only to resume the first thread; the returned Process does not keep it.
    KernelHandle thread(started.hThread);
    Process process(std::move(job), KernelHandle(started.hProcess), started.dwProcessId);
    AssignProcessToJobObject(process.job_.Get(), process.Handle());
    ResumeThread(thread.Get());
    return process;
}

void Process::Terminate() {
    // A wait of zero only asks for the state: WAIT_TIMEOUT means still running. An empty Process
    // or one that has ended is left alone.
    if (Handle() == nullptr || WaitForSingleObject(Handle(), 0) != WAIT_TIMEOUT) {
        return;
    }
    TerminateProcess(Handle(), 1);
    // TerminateProcess returns before the process is gone, so this waits for its end, though no
    // longer than kTimeout.
    WaitForSingleObject(Handle(), DWORD(kTimeout.count()));
}

std::optional<DWORD> Process::WaitForExit(std::chrono::milliseconds timeout) const {
    DWORD exit_code = 0;
    // The exit code is asked for only after the wait has seen the end, because a running process
    // would report STILL_ACTIVE, which looks like an ordinary code.
    if (Handle() == nullptr ||
        WaitForSingleObject(Handle(), DWORD(timeout.count())) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(Handle(), &exit_code)) {
        return std::nullopt;
    }
    return exit_code;
}

std::wstring WindowText(HWND window) {
    // Lengths are never negative.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    // The buffer has one place more for the terminating null. Cutting to the copied count drops
    // it, and a window without text gives an empty string.
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

std::wstring WindowClassName(HWND window) {
    // Class names are at most 256 characters long.
    wchar_t name[257] = {};
    const int length = GetClassNameW(window, name, int(std::size(name)));
    return std::wstring(name, static_cast<std::size_t>(length));
}

HWND FindMainWindow(const Process& process) {
    return FindTopLevelWindow(
        process.Id(), [](HWND window) { return WindowClassName(window) == kMainWindowClass; });
}

HWND WaitForMainWindow(const Process& process) {
    return WaitFor([&] {
        HWND window = FindMainWindow(process);
        // The window is looked up afresh at each poll, and a hidden one counts as none, so the
        // wait goes on until it is shown.
        return window != nullptr && IsWindowVisible(window) ? window : nullptr;
    });
}

HWND FindMessageBox(const Process& process, const std::wstring& text) {
    return FindTopLevelWindow(process.Id(), [&](HWND window) {
        // Other dialogs, such as the open-file dialog, share this class, so the text must match
        // too.
        return WindowClassName(window) == kDialogClass && HasChildWithText(window, text);
    });
}

HWND WaitForMessageBox(const Process& process, const std::wstring& text) {
    return WaitFor([&] { return FindMessageBox(process, text); });
}

void PressOk(HWND dialog) {
    // Posted and not sent, so the test does not block while the dialog handles it. The parameters
    // are those of a click on the OK button.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

void RequestClose(HWND window) {
    // Also posted, so a window slow to close cannot hold up the caller.
    PostMessageW(window, WM_CLOSE, 0, 0);
}

} // namespace e2e
