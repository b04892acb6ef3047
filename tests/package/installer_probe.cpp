// What installer_test.py does inside Wine, as a user would:
//
//     installer_probe.exe hold PROGRAM STOP_FILE
//         starts the installed program PROGRAM and waits for its main window; then prints
//         "holding", keeps it running until the file STOP_FILE exists, and ends it with its exit
//         command. Exits with 0 when the program showed its window and ended with 0.
//     installer_probe.exe answer PROGRAM [ARGUMENT...]
//         starts PROGRAM (a setup program or an uninstaller) and waits for its first visible
//         window; prints "title: " and its title, "text: " and each text of its static controls,
//         answers it as its Cancel button would, and prints "exit: " and PROGRAM's exit code.
//         Exits with 0 when there was a window to answer and PROGRAM ended.
// Every line is UTF-8.
#include "app_driver.h"
#include "window_probe.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "installer probe: %s\n", what);
    return 1;
}

void PrintLine(const char* label, const std::wstring& text) {
    std::string utf8;
    if (!text.empty()) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr,
                                               0, nullptr, nullptr);
        utf8.resize(static_cast<std::size_t>(length));
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), length, nullptr,
                            nullptr);
    }
    std::printf("%s: %s\n", label, utf8.c_str());
    std::fflush(stdout);
}

int Hold(const std::wstring& program_path, const std::wstring& stop_file) {
    e2e::Process program = e2e::Process::StartFile(program_path);
    if (!program.IsValid()) {
        return Fail("cannot start the program");
    }
    HWND main_window = e2e::WaitForMainWindow(program);
    if (main_window == nullptr) {
        return Fail("the program's main window did not show");
    }
    std::puts("holding");
    std::fflush(stdout);
    // As long as the test needs it, which no time-out can know; the test's own time-out ends
    // this probe, and the job of the program's Process ends the program with it.
    while (GetFileAttributesW(stop_file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (program.WaitForExit(std::chrono::milliseconds(20)).has_value()) {
            return Fail("the program ended while it was held");
        }
    }
    e2e::PostCommand(main_window, IDM_EXIT);
    if (program.WaitForExit() != 0u) {
        return Fail("the program did not end with 0 on its exit command");
    }
    return 0;
}

// A CALLBACK function of its own: a lambda has the wrong calling convention on 32-bit Windows.
BOOL CALLBACK CollectStaticText(HWND child, LPARAM context) {
    const std::wstring text = e2e::WindowText(child);
    if (_wcsicmp(e2e::WindowClassName(child).c_str(), L"Static") == 0 && !text.empty()) {
        reinterpret_cast<std::vector<std::wstring>*>(context)->push_back(text);
    }
    return TRUE;
}

std::vector<std::wstring> StaticTexts(HWND window) {
    std::vector<std::wstring> texts;
    EnumChildWindows(window, CollectStaticText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

int Answer(const std::wstring& program_path, const std::wstring& arguments) {
    e2e::Process program = e2e::Process::StartFile(program_path, arguments);
    if (!program.IsValid()) {
        return Fail("cannot start the program");
    }
    HWND window = e2e::WaitFor([&] {
        return e2e::FindTopLevelWindow(program.Id(), [](HWND w) { return IsWindowVisible(w); });
    });
    if (window == nullptr) {
        return Fail("the program showed no window");
    }
    PrintLine("title", e2e::WindowText(window));
    for (const std::wstring& text : StaticTexts(window)) {
        PrintLine("text", text);
    }
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
    const std::optional<DWORD> exit_code = program.WaitForExit();
    if (!exit_code) {
        return Fail("the program did not end after Cancel");
    }
    std::printf("exit: %lu\n", static_cast<unsigned long>(*exit_code));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"hold" && argc == 4) {
        return Hold(argv[2], argv[3]);
    }
    if (mode == L"answer" && argc >= 3) {
        std::wstring arguments;
        for (int index = 3; index < argc; ++index) {
            arguments += (index > 3 ? L" " : L"") + std::wstring(argv[index]);
        }
        return Answer(argv[2], arguments);
    }
    return Fail("usage: installer_probe.exe hold PROGRAM STOP_FILE | answer PROGRAM [ARGUMENT...]");
}
