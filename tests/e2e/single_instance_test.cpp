// Only one copy of the program runs at a time; every further start is refused until no copy
// runs any more.
#include "app_driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using e2e::Process;

constexpr wchar_t kRefusal[] = L"重複して起動されています。";
constexpr DWORD kRefusedExitCode = 0xFFFFFFFF; // the program returns -1

// Starts a copy, with `show_mode` in its start-up information where there is one, and waits
// until its main window is shown.
HWND StartRunningCopy(Process& copy, const std::wstring& arguments = L"",
                      std::optional<WORD> show_mode = std::nullopt) {
    copy = Process::Start(arguments, show_mode);
    EXPECT_TRUE(copy.IsValid()) << "cannot start " << testing::PrintToString(e2e::ProgramPath());
    return e2e::WaitForMainWindow(copy);
}

// Starts a copy, expects it to show the refusal box with an empty caption and no main window,
// and returns the box, still open.
HWND StartRefusedCopy(Process& copy, const std::wstring& arguments = L"") {
    copy = Process::Start(arguments);
    EXPECT_TRUE(copy.IsValid());
    HWND box = e2e::WaitForMessageBox(copy, kRefusal);
    EXPECT_NE(box, nullptr) << "no refusal box";
    if (box != nullptr) {
        EXPECT_EQ(e2e::WindowText(box), L"");
        EXPECT_EQ(e2e::FindMainWindow(copy), nullptr);
    }
    return box;
}

void ExpectRefused(const std::wstring& arguments = L"") {
    Process copy;
    HWND box = StartRefusedCopy(copy, arguments);
    if (box == nullptr) {
        return;
    }
    e2e::PressOk(box);
    EXPECT_EQ(copy.WaitForExit(), kRefusedExitCode);
}

void CloseAndExpectZero(const Process& copy, HWND main_window) {
    e2e::RequestClose(main_window);
    EXPECT_EQ(copy.WaitForExit(), 0u);
}

// The first copy's window comes up in the show mode that the copy was started with: minimised,
// maximised, or normal where the start-up information names no mode; its normal outer size is
// the one the program asks for. (On Windows the first ShowWindow of a program takes the mode
// from the start-up information whatever the program passes; here it is the platform's answer
// to the mode that the program passes on.)
TEST(SingleInstance, FirstCopyOpensTheMainWindowInItsShowModeAndEndsWithZeroWhenClosed) {
    struct Start {
        const char* name;
        std::optional<WORD> show_mode;
        bool minimized;
        bool maximized;
    };
    const std::vector<Start> starts = {
        {"NoModeGiven", std::nullopt, false, false},
        {"Minimized", WORD{SW_SHOWMINIMIZED}, true, false},
        {"Maximized", WORD{SW_SHOWMAXIMIZED}, false, true},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        Process copy;
        HWND main_window = StartRunningCopy(copy, L"", start.show_mode);
        ASSERT_NE(main_window, nullptr);
        EXPECT_EQ(e2e::WindowText(main_window), L"ビットマップとアイコンを分析します");
        EXPECT_EQ(IsIconic(main_window) != FALSE, start.minimized) << "minimised";
        EXPECT_EQ(IsZoomed(main_window) != FALSE, start.maximized) << "maximised";
        // Restored, it takes the size that the program gave it. (Wine tells another process
        // no window's normal placement: GetWindowPlacement answers the current rectangle.)
        ShowWindow(main_window, SW_RESTORE);
        RECT outer = {};
        EXPECT_TRUE(e2e::WaitFor([&] {
            GetWindowRect(main_window, &outer);
            return outer.right - outer.left == 647 && outer.bottom - outer.top == 400;
        })) << "outer size "
            << outer.right - outer.left << " x " << outer.bottom - outer.top;
        CloseAndExpectZero(copy, main_window);
    }
}

TEST(SingleInstance, EveryFurtherStartIsRefusedWhileACopyRuns) {
    Process first;
    HWND main_window = StartRunningCopy(first);
    ASSERT_NE(main_window, nullptr);
    ExpectRefused();
    ExpectRefused();
    CloseAndExpectZero(first, main_window);

    Process next;
    HWND next_window = StartRunningCopy(next);
    ASSERT_NE(next_window, nullptr) << "a start after all copies ended must run normally";
    CloseAndExpectZero(next, next_window);
}

TEST(SingleInstance, CommandLineArgumentsChangeNothing) {
    const std::vector<std::wstring> argument_lists = {L"picture.bmp", L"/? --help -x \"a b\""};
    for (const auto& arguments : argument_lists) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        Process first;
        HWND main_window = StartRunningCopy(first, arguments);
        ASSERT_NE(main_window, nullptr);
        ExpectRefused(arguments);
        CloseAndExpectZero(first, main_window);
    }
}

// The counter counts starts and lives while any copy runs, a refused one included.
TEST(SingleInstance, ARefusedCopyWithItsBoxOpenKeepsRefusingAfterTheFirstEnds) {
    Process first;
    HWND main_window = StartRunningCopy(first);
    ASSERT_NE(main_window, nullptr);
    Process waiting;
    HWND waiting_box = StartRefusedCopy(waiting);
    ASSERT_NE(waiting_box, nullptr);
    CloseAndExpectZero(first, main_window);

    ExpectRefused();
    e2e::PressOk(waiting_box);
    EXPECT_EQ(waiting.WaitForExit(), kRefusedExitCode);

    Process next;
    HWND next_window = StartRunningCopy(next);
    ASSERT_NE(next_window, nullptr);
    CloseAndExpectZero(next, next_window);
}

} // namespace
