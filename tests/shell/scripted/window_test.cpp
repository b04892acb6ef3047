// The main window as the program sets it up: its class, read from this process where the system
// allows it and inside the program's process by the stand-in library, the record and the
// parameters that the program handed to the platform, its two child controls and how its
// procedure creates them and lays them out at each new size.
#include "program_log.h"
#include "scripted_program.h"

#include "app_driver.h"
#include "window_probe.h"

#include "resource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using scripted::LogValue;
using scripted::PlatformCall;
using scripted::PlatformCalls;
using scripted::ScriptedProgram;

// The size of the class record that the system expects, which is the one of the architecture.
#ifdef _WIN64
constexpr std::uint64_t kClassRecordSize = 80;
#else
constexpr std::uint64_t kClassRecordSize = 48;
#endif

// One argument, field or parameter that the program passed, beside the value it should have.
struct Given {
    const char* name;
    std::uint64_t given;
    std::uint64_t expected;
};

void ExpectAsGiven(const std::vector<Given>& rows) {
    for (const Given& row : rows) {
        EXPECT_EQ(row.given, row.expected) << std::hex << row.name << ": 0x" << row.given
                                           << " where 0x" << row.expected << " was due";
    }
}

// A call's arguments beside the expected ones; nullopt where the argument is a text, which the
// test compares by its characters.
void ExpectArguments(const PlatformCall& call,
                     const std::vector<std::optional<std::uint64_t>>& expected) {
    SCOPED_TRACE(testing::PrintToString(call));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i]) {
            EXPECT_EQ(call.arguments[i], *expected[i]) << "argument " << i + 1;
        }
    }
}

class MainWindowSetup : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(program_.Start()); }

    // Runs one cancelled bitmap command, so that the stand-in looks at the class in the
    // program's process, and returns what it found.
    scripted::WindowClassRecord ClassInsideTheProgram() {
        program_.Script(scripted::kGetOpenFileName, scripted::Dismissed());
        program_.Script(scripted::kAnalBitmap, scripted::Refuses(L"拡張子が.bmpでありません。"));
        program_.PostCommand(IDM_ANALYZE_BITMAP);
        EXPECT_TRUE(program_.WaitForCalls(1)) << "the command reached no FnGetOpenFileName";
        return program_.WindowClass();
    }

    ScriptedProgram program_;
};

// Style, extra sizes and module are what the system tells another process of a class.
TEST_F(MainWindowSetup, TheClassReadFromAnotherProcess) {
    HWND main_window = program_.MainWindow();
    EXPECT_EQ(e2e::WindowClassName(main_window), L"MainWndClass");
    EXPECT_EQ(GetClassLongW(main_window, GCL_STYLE), 3u) << "CS_HREDRAW | CS_VREDRAW";
    EXPECT_EQ(GetClassLongW(main_window, GCL_CBCLSEXTRA), 0u);
    EXPECT_EQ(GetClassLongW(main_window, GCL_CBWNDEXTRA), 0u);

    const scripted::WindowClassRecord inside = ClassInsideTheProgram();
    ASSERT_NE(inside.program_module, 0u);
    EXPECT_EQ(LogValue(GetClassLongPtrW(main_window, GCLP_HMODULE)), inside.program_module)
        << "the class belongs to the program's own module";
}

// Icons, cursor, brush, menu and procedure: only the program's own process can read them.
TEST_F(MainWindowSetup, TheClassReadInsideTheProgram) {
    const scripted::WindowClassRecord inside = ClassInsideTheProgram();
    ASSERT_EQ(inside.found, 1) << "GetClassInfoExW found no MainWndClass of the program";
    EXPECT_EQ(inside.style, 3u);
    EXPECT_EQ(inside.class_extra, 0);
    EXPECT_EQ(inside.window_extra, 0);

    EXPECT_NE(inside.program_main_icon, 0u);
    EXPECT_NE(inside.program_small_icon, 0u);
    EXPECT_NE(inside.program_main_icon, inside.program_small_icon);
    EXPECT_EQ(inside.icon, inside.program_main_icon) << "hIcon: LoadIconW of IDI_MAIN";
    EXPECT_EQ(inside.small_icon, inside.program_small_icon) << "hIconSm: LoadIconW of IDI_SMALL";
    EXPECT_NE(inside.arrow_cursor, 0u);
    EXPECT_EQ(inside.cursor, inside.arrow_cursor) << "hCursor: the system's arrow";
    EXPECT_EQ(inside.background, 13u) << "COLOR_APPWORKSPACE + 1";
    EXPECT_EQ(inside.menu_name, 201u) << "the integer resource id IDR_MAINMENU";

    EXPECT_EQ(inside.procedure, inside.owner_procedure)
        << "the class's procedure is the main window's own";
    EXPECT_GE(inside.procedure, inside.program_module);
    EXPECT_LT(inside.procedure, inside.program_module + inside.program_image_size)
        << "the procedure lies inside the program's image";

    // The record as the program handed it to RegisterClassExW, field by field, and the three
    // loads that filled it.
    const PlatformCalls log = program_.PlatformCalls();
    const std::uint64_t program = program_.ProgramModule();
    ASSERT_EQ(program, inside.program_module);
    const PlatformCall* main_icon = scripted::FindCall(log, "LoadIconW", {program, IDI_MAIN});
    const PlatformCall* small_icon = scripted::FindCall(log, "LoadIconW", {program, IDI_SMALL});
    const PlatformCall* arrow = scripted::FindCall(log, "LoadCursorW", {0, LogValue(IDC_ARROW)});
    const PlatformCall* registration = scripted::FindCall(log, "RegisterClassExW");
    ASSERT_NE(main_icon, nullptr) << "no LoadIconW of the program's IDI_MAIN";
    ASSERT_NE(small_icon, nullptr) << "no LoadIconW of the program's IDI_SMALL";
    ASSERT_NE(arrow, nullptr) << "no LoadCursorW of the system's IDC_ARROW";
    ASSERT_NE(registration, nullptr);
    EXPECT_EQ(main_icon->result, inside.program_main_icon);
    EXPECT_EQ(small_icon->result, inside.program_small_icon);
    EXPECT_EQ(arrow->result, inside.arrow_cursor);
    const std::vector<std::uint64_t>& field = registration->arguments;
    ExpectAsGiven({
        {"cbSize", field[0], kClassRecordSize},
        {"style", field[1], LogValue(CS_HREDRAW | CS_VREDRAW)},
        {"lpfnWndProc", field[2], inside.owner_procedure},
        {"cbClsExtra", field[3], 0},
        {"cbWndExtra", field[4], 0},
        {"hInstance", field[5], program},
        {"hIcon", field[6], main_icon->result},
        {"hCursor", field[7], arrow->result},
        {"hbrBackground", field[8], COLOR_APPWORKSPACE + 1},
        {"lpszMenuName", field[9], IDR_MAINMENU},
        {"hIconSm", field[11], small_icon->result},
    });
    EXPECT_NE(field[10], 0u) << "lpszClassName";
    EXPECT_EQ(registration->texts[0], L"MainWndClass") << "lpszClassName";
}

// The main window's CreateWindowExW, parameter by parameter: the entry point's own call, whose
// window is the one on the screen.
TEST_F(MainWindowSetup, TheMainWindowAsCreated) {
    const PlatformCalls log = program_.PlatformCalls();
    const PlatformCall* creation = scripted::FindCall(log, "CreateWindowExW");
    ASSERT_NE(creation, nullptr);
    EXPECT_EQ(creation->depth, 0u);
    EXPECT_EQ(creation->result, LogValue(program_.MainWindow()));
    const std::vector<std::uint64_t>& parameter = creation->arguments;
    ExpectAsGiven({
        {"extended style", parameter[0], 0},
        {"style", parameter[3], 0x00CF0000},
        {"x", parameter[4], 0x80000000},
        {"y", parameter[5], 0x80000000},
        {"width", parameter[6], 647},
        {"height", parameter[7], 400},
        {"parent", parameter[8], 0},
        {"menu", parameter[9], 0},
        {"instance", parameter[10], program_.ProgramModule()},
        {"creation parameter", parameter[11], 0},
    });
    EXPECT_NE(parameter[1], 0u) << "class";
    EXPECT_EQ(creation->texts[0], L"MainWndClass") << "class";
    EXPECT_NE(parameter[2], 0u) << "title";
    EXPECT_EQ(creation->texts[1], L"ビットマップとアイコンを分析します") << "title";
}

// WM_CREATE in order: the instance from the main window's own pointer-sized slot, the common
// controls, the status bar, its height, the report area with that instance.
TEST_F(MainWindowSetup, TheWindowsCreationCallByCall) {
    const PlatformCalls log = program_.PlatformCalls();
    const std::vector<std::size_t> creations = scripted::SentMessages(log, WM_CREATE);
    ASSERT_EQ(creations.size(), 1u);
    const std::uint64_t main_window = log[creations[0]].arguments[0];
    EXPECT_EQ(main_window, LogValue(program_.MainWindow()));
    const PlatformCalls calls = scripted::CallsFor(log, creations[0]);
    ASSERT_EQ(
        scripted::Names(calls),
        (std::vector<std::string>{scripted::WindowLongFunction(), "InitCommonControls",
                                  "CreateStatusWindowW", "GetClientRect", "CreateWindowExW"}));
    const PlatformCall& instance = calls[0];
    ExpectArguments(instance, {main_window, LogValue(GWLP_HINSTANCE)});
    EXPECT_EQ(instance.result, program_.ProgramModule());
    const PlatformCall& status_bar = calls[2];
    EXPECT_EQ(status_bar.result, LogValue(program_.StatusBar()));
    ExpectArguments(calls[3], {status_bar.result});
    const PlatformCall& report_area = calls[4];
    EXPECT_EQ(report_area.result, LogValue(program_.ReportArea()));
    EXPECT_EQ(report_area.arguments[10], instance.result) << "the instance that step 1 took";
}

// Each control as it is on the screen, and the call that created it with its arguments as the
// program gave them (nullopt for a text, compared by its characters).
TEST_F(MainWindowSetup, TheChildControlsAsCreated) {
    HWND main_window = program_.MainWindow();
    const std::uint64_t parent = LogValue(main_window);
    const std::uint64_t instance = program_.ProgramModule();
    struct Control {
        const char* name;
        int id;
        const wchar_t* window_class;
        DWORD style;
        const char* created_with;
        std::vector<std::optional<std::uint64_t>> arguments;
        std::wstring class_given;
    };
    const std::vector<Control> controls = {
        {"StatusBar",
         IDC_STATUSBAR,
         L"msctls_statusbar32",
         0x50000103,
         "CreateStatusWindowW",
         // Style, no text, the parent, the id.
         {0x50000103, 0, parent, IDC_STATUSBAR},
         L""},
        {"ReportArea",
         IDC_EDIT,
         L"Edit",
         0x503010C4,
         "CreateWindowExW",
         // Extended style, class, no text, style, at 0, 0 of size 0 x 0, the parent, the id
         // in the menu's place, the instance, no creation parameter.
         {0, std::nullopt, 0, 0x503010C4, 0, 0, 0, 0, parent, IDC_EDIT, instance, 0},
         L"edit"},
    };
    const PlatformCalls log = program_.PlatformCalls();
    const std::vector<std::size_t> creations = scripted::SentMessages(log, WM_CREATE);
    ASSERT_EQ(creations.size(), 1u);
    const PlatformCalls creation_calls = scripted::CallsFor(log, creations[0]);
    for (const Control& expected : controls) {
        SCOPED_TRACE(expected.name);
        HWND control = GetDlgItem(main_window, expected.id);
        ASSERT_NE(control, nullptr);
        const PlatformCall* created = scripted::FindCall(creation_calls, expected.created_with);
        ASSERT_NE(created, nullptr) << "WM_CREATE made no " << expected.created_with;
        EXPECT_EQ(created->result, LogValue(control));
        ExpectArguments(*created, expected.arguments);
        EXPECT_EQ(created->texts[0], expected.class_given);
        EXPECT_EQ(GetParent(control), main_window);
        EXPECT_EQ(e2e::WindowClassName(control), expected.window_class);
        EXPECT_EQ(DWORD(GetWindowLongW(control, GWL_STYLE)), expected.style)
            << std::hex << "style 0x" << DWORD(GetWindowLongW(control, GWL_STYLE));
        EXPECT_EQ(GetWindowLongW(control, GWL_EXSTYLE), 0);
        EXPECT_EQ(e2e::ControlText(control), L"") << "no initial text";
    }
    EXPECT_EQ(e2e::StatusBarText(program_.StatusBar()), L"");
    EXPECT_FALSE(e2e::IsSimpleMode(program_.StatusBar()));
    // The instance that WM_CREATE took from the main window, pointer-sized (GWLP_HINSTANCE).
    EXPECT_EQ(GetWindowLongPtrW(program_.ReportArea(), GWLP_HINSTANCE),
              GetWindowLongPtrW(main_window, GWLP_HINSTANCE));
    EXPECT_EQ(LogValue(GetWindowLongPtrW(program_.ReportArea(), GWLP_HINSTANCE)),
              ClassInsideTheProgram().program_module);
}

// Every WM_SIZE that the window gets, whatever caused it (the first showing, a new size, being
// minimised, maximised and restored), goes on to the status bar as it came, and the report
// area is moved to the client area less the status bar's height as WM_CREATE measured it, a
// zero or negative height (a minimised window's) passed on as computed.
TEST_F(MainWindowSetup, EachNewSizeGoesToTheStatusBarAndLaysOutTheReportArea) {
    HWND main_window = program_.MainWindow();
    SetWindowPos(main_window, nullptr, 0, 0, 520, 330, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const int mode : {SW_MINIMIZE, SW_MAXIMIZE, SW_RESTORE}) {
        ShowWindow(main_window, mode);
        program_.WaitUntilIdle();
    }
    const PlatformCalls log = program_.PlatformCalls();
    const PlatformCall* measured =
        scripted::FindCall(log, "GetClientRect", {LogValue(program_.StatusBar())});
    ASSERT_NE(measured, nullptr) << "the status bar was never measured";
    const auto coordinate = [](const PlatformCall& call, std::size_t index) {
        return static_cast<int>(static_cast<std::uint32_t>(call.arguments[index]));
    };
    // Its rectangle's left, top, right and bottom at 2 to 5.
    const int status_height = coordinate(*measured, 5) - coordinate(*measured, 3);
    EXPECT_GT(status_height, 0);

    std::set<std::uint64_t> kinds;
    bool lower_than_the_status_bar = false;
    for (const std::size_t index : scripted::SentMessages(log, WM_SIZE)) {
        const PlatformCall& size = log[index];
        SCOPED_TRACE(testing::PrintToString(size));
        kinds.insert(size.arguments[2]);
        const PlatformCalls calls = scripted::CallsFor(log, index);
        ASSERT_EQ(scripted::Names(calls),
                  (std::vector<std::string>{"SendMessageW", "GetClientRect", "MoveWindow"}));
        ExpectArguments(calls[0], {LogValue(program_.StatusBar()), WM_SIZE, size.arguments[2],
                                   size.arguments[3]});
        ExpectArguments(calls[1], {LogValue(main_window)});
        const int width = coordinate(calls[1], 4) - coordinate(calls[1], 2);
        const int height = coordinate(calls[1], 5) - coordinate(calls[1], 3) - status_height;
        ExpectArguments(calls[2], {LogValue(program_.ReportArea()), 0, 0, LogValue(width),
                                   LogValue(height), LogValue(TRUE)});
        lower_than_the_status_bar = lower_than_the_status_bar || height <= 0;
    }
    EXPECT_EQ(kinds, (std::set<std::uint64_t>{SIZE_RESTORED, SIZE_MINIMIZED, SIZE_MAXIMIZED}));
    EXPECT_TRUE(lower_than_the_status_bar) << "no client area lower than the status bar";
}

} // namespace
