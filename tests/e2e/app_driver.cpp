#include "app_driver.h"

#include <iterator>
#include <utility>
#include <vector>

namespace e2e {

namespace {

constexpr wchar_t kProgramName[] = L"WndKelmira.exe";
constexpr wchar_t kMainWindowClass[] = L"MainWndClass";
constexpr wchar_t kDialogClass[] = L"#32770";

std::wstring FolderOfThisProgram() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length < path.size()) {
            std::wstring folder(path.data(), length);
            return folder.substr(0, folder.find_last_of(L"\\/") + 1);
        }
        path.resize(path.size() * 2);
    }
}

bool HasChildWithText(HWND parent, const std::wstring& text) {
    struct Search {
        const std::wstring& text;
        bool found;
    } search{text, false};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM context) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(context);
            search.found = _wcsicmp(WindowClassName(child).c_str(), L"Static") == 0 &&
                           WindowText(child) == search.text;
            return !search.found;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

std::wstring ProgramPath() {
    return FolderOfThisProgram() + kProgramName;
}

Process Process::Start(const std::wstring& arguments) {
    const std::wstring program = ProgramPath();
    std::wstring command_line = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        command_line += L" " + arguments;
    }
    const std::wstring folder = FolderOfThisProgram();
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &started)) {
        return Process();
    }
    CloseHandle(started.hThread);
    return Process(started.hProcess, started.dwProcessId);
}

Process::Process(Process&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), id_(std::exchange(other.id_, 0)) {}

Process& Process::operator=(Process&& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(id_, other.id_);
    return *this;
}

Process::~Process() {
    Terminate();
}

void Process::Terminate() {
    if (handle_ == nullptr) {
        return;
    }
    if (WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(handle_, 1);
        WaitForSingleObject(handle_, DWORD(kTimeout.count()));
    }
    CloseHandle(handle_);
    handle_ = nullptr;
}

std::optional<DWORD> Process::WaitForExit(std::chrono::milliseconds timeout) const {
    DWORD exit_code = 0;
    if (handle_ == nullptr ||
        WaitForSingleObject(handle_, DWORD(timeout.count())) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(handle_, &exit_code)) {
        return std::nullopt;
    }
    return exit_code;
}

std::wstring WindowText(HWND window) {
    std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
    text.resize(GetWindowTextW(window, text.data(), int(text.size())));
    return text;
}

std::wstring WindowClassName(HWND window) {
    // Class names are at most 256 characters long.
    wchar_t name[257] = {};
    const int length = GetClassNameW(window, name, int(std::size(name)));
    return std::wstring(name, length);
}

HWND FindMainWindow(const Process& process) {
    return FindTopLevelWindow(
        process.Id(), [](HWND window) { return WindowClassName(window) == kMainWindowClass; });
}

HWND WaitForMainWindow(const Process& process) {
    return WaitFor([&] {
        HWND window = FindMainWindow(process);
        return window != nullptr && IsWindowVisible(window) ? window : nullptr;
    });
}

HWND FindMessageBox(const Process& process, const std::wstring& text) {
    return FindTopLevelWindow(process.Id(), [&](HWND window) {
        return WindowClassName(window) == kDialogClass && HasChildWithText(window, text);
    });
}

HWND WaitForMessageBox(const Process& process, const std::wstring& text) {
    return WaitFor([&] { return FindMessageBox(process, text); });
}

void PressOk(HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

void RequestClose(HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
}

} // namespace e2e
