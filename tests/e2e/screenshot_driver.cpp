// Sets the program up for the README's screenshot (scripts/screenshot): the bitmap report of the
// worked example in the report area and, from a cancelled bitmap command, a failure text in the
// status bar. Then it creates the file `ready` in the folder given as its argument and says
// "ready" on its output, waits until that file is gone (the picture has been taken) and ends the
// program.
//
//     screenshot_driver.exe <folder for the ready file>
#include "app_driver.h"
#include "fixtures.h"
#include "window_probe.h"

#include "platform/unique_handle.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr std::chrono::minutes kShotTimeout{2};

// Gives the report room for all its lines.
constexpr int kShotWidth = 700;
constexpr int kShotHeight = 520;

int Fail(const char* what) {
    std::fprintf(stderr, "screenshot driver: %s\n", what);
    return 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return Fail("usage: screenshot_driver.exe <folder for the ready file>");
    }
    const std::wstring ready = std::wstring(argv[1]) + L"\\ready";

    const fixtures::TempFolder files;
    const std::wstring bitmap = files.Write(L"example.bmp", fixtures::WorkedExampleBitmap());
    e2e::Process program = e2e::Process::Start();
    HWND main_window = e2e::WaitForMainWindow(program);
    if (main_window == nullptr) {
        return Fail("the main window did not show");
    }
    SetWindowPos(main_window, nullptr, 40, 40, kShotWidth, kShotHeight, SWP_NOZORDER);
    e2e::RunFileCommand(main_window, IDM_ANALYZE_BITMAP, &bitmap);
    e2e::RunFileCommand(main_window, IDM_ANALYZE_BITMAP, nullptr);
    // Painted before the picture is taken: the program paints as it idles, which may come
    // after the picture.
    RedrawWindow(main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    if (!kelmira::FileHandle(CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr))
             .IsValid()) {
        return Fail("cannot create the ready file");
    }
    std::printf("ready\n");
    std::fflush(stdout);
    e2e::WaitFor([&] { return !fixtures::FileExists(ready); }, kShotTimeout);

    e2e::PostCommand(main_window, IDM_EXIT);
    return program.WaitForExit() == 0u ? 0 : Fail("the program did not end with 0");
}
