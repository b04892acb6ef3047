// The main window as the program sets it up: its class, read from this process where the system
// allows it and inside the program's process by the stand-in library, and its two child controls.
#include "scripted_program.h"

#include "app_driver.h"
#include "window_probe.h"

#include "resource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using scripted::ScriptedProgram;

// A pointer-sized answer of GetWindowLongPtrW or GetClassLongPtrW, as the record keeps it.
template <typename PointerSized> std::uint64_t Number(PointerSized value) {
    return static_cast<std::uint64_t>(static_cast<std::uintptr_t>(value));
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
    EXPECT_EQ(Number(GetClassLongPtrW(main_window, GCLP_HMODULE)), inside.program_module)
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
}

TEST_F(MainWindowSetup, TheChildControlsAsCreated) {
    struct Control {
        const char* name;
        int id;
        const wchar_t* window_class;
        DWORD style;
    };
    const std::vector<Control> controls = {
        {"StatusBar", IDC_STATUSBAR, L"msctls_statusbar32", 0x50000103},
        {"ReportArea", IDC_EDIT, L"Edit", 0x503010C4},
    };
    HWND main_window = program_.MainWindow();
    for (const Control& expected : controls) {
        SCOPED_TRACE(expected.name);
        HWND control = GetDlgItem(main_window, expected.id);
        ASSERT_NE(control, nullptr);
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
    EXPECT_EQ(Number(GetWindowLongPtrW(program_.ReportArea(), GWLP_HINSTANCE)),
              ClassInsideTheProgram().program_module);
}

} // namespace
