// The menu commands against the scripted library: which exports each command calls, in which
// order, with which windows and buffers, and what the window makes of their answers.
#include "scripted_program.h"

#include "app_driver.h"
#include "window_probe.h"

#include "resource.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using scripted::Function;
using scripted::kAnalBitmap;
using scripted::kAnalIcon;
using scripted::kGetOpenFileName;
using scripted::kMessageOut;
using scripted::RecordedCall;
using scripted::Reply;
using scripted::ScriptedProgram;

constexpr wchar_t kDialogFailureCaption[] =
    L"「ファイルを開く」ダイアログを表示することができません。";

// Reports as an analysis leaves them: whole lines, each ending in CR LF.
constexpr wchar_t kBitmapReport[] = L"ビットマップ 1 行目\r\n2 行目: 0x42\r\n";
constexpr wchar_t kIconReport[] = L"アイコン 1 行目\r\n****\r\n";

class ScriptedCommands : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(program_.Start()); }

    // Posts the command `wparam` and returns the calls it made, once it has made `calls` of
    // them and has returned.
    std::vector<RecordedCall> Run(WPARAM wparam, std::size_t calls) {
        const std::size_t before = program_.Calls().size();
        program_.PostCommand(wparam);
        EXPECT_TRUE(program_.WaitForCalls(before + calls))
            << "the command made " << program_.Calls().size() - before << " calls, not " << calls;
        program_.WaitUntilIdle();
        return CallsSince(before);
    }

    std::vector<RecordedCall> CallsSince(std::size_t first) const {
        const std::vector<RecordedCall> all = program_.Calls();
        return std::vector<RecordedCall>(all.begin() + std::ptrdiff_t(first), all.end());
    }

    std::wstring Report() const { return e2e::ControlText(program_.ReportArea()); }

    ScriptedProgram program_;
};

using Functions = std::vector<Function>;

// Each command: the dialog with the main window, then the analysis of its command with the file
// name buffer, then, after a refusal, FnMessageOut with the status bar; one message buffer for
// all three. Commands run one after another in one program, so the file name buffer is the same
// across them, and each report string starts empty.
TEST_F(ScriptedCommands, EachCommandCallsTheDialogThenItsAnalysisWithOneSetOfBuffers) {
    struct Command {
        const char* name;
        WPARAM wparam;
        Reply dialog;
        Function analysis;
        Reply answer;
    };
    const std::vector<Command> commands = {
        {"BitmapReport", IDM_ANALYZE_BITMAP, scripted::Chosen(L"C:\\画像\\first.bmp"), kAnalBitmap,
         scripted::Reports(kBitmapReport)},
        {"IconReport", IDM_ANALYZE_ICON, scripted::Chosen(L"D:\\icons\\second.ico"), kAnalIcon,
         scripted::Reports(kIconReport)},
        {"BitmapRefused", IDM_ANALYZE_BITMAP, scripted::Chosen(L"C:\\third.bmp"), kAnalBitmap,
         scripted::Refuses(L"C:\\third.bmpはビットマップではありません")},
        {"IconRefusedAfterFillingTheReport", IDM_ANALYZE_ICON, scripted::Chosen(L"C:\\fourth.ico"),
         kAnalIcon, scripted::RefusesAfterFilling(L"読めません\n", L"half a report\r\n")},
        {"BitmapCancelled", IDM_ANALYZE_BITMAP, scripted::Dismissed(), kAnalBitmap,
         scripted::Refuses(L"拡張子が.bmpでありません。")},
        {"IconCancelled", IDM_ANALYZE_ICON, scripted::Dismissed(), kAnalIcon,
         scripted::Refuses(L"拡張子が.icoでありません。")},
        // Only the low word of wParam names the command.
        {"BitmapWithANotificationCode", MAKEWPARAM(IDM_ANALYZE_BITMAP, 1),
         scripted::Chosen(L"C:\\fifth.bmp"), kAnalBitmap, scripted::Reports(L"fifth\r\n")},
    };
    for (const Command& command : commands) {
        program_.Script(kGetOpenFileName, command.dialog);
        program_.Script(command.analysis, command.answer);
        if (command.answer.result == 0) {
            program_.Script(kMessageOut, scripted::StatusBarTakes());
        }
    }

    std::uint64_t file_name_buffer = 0;
    std::wstring shown = L"";
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        const bool refused = command.answer.result == 0;
        const std::vector<RecordedCall> calls = Run(command.wparam, refused ? 3 : 2);
        const Functions expected = refused
                                       ? Functions{kGetOpenFileName, command.analysis, kMessageOut}
                                       : Functions{kGetOpenFileName, command.analysis};
        ASSERT_EQ(scripted::FunctionsOf(calls), expected);

        const RecordedCall& dialog = calls[0];
        EXPECT_EQ(dialog.window, program_.MainWindow()) << "the dialog's owner";
        EXPECT_NE(dialog.path_buffer, 0u);
        EXPECT_NE(dialog.message_buffer, 0u);
        if (file_name_buffer == 0) {
            file_name_buffer = dialog.path_buffer;
        }
        EXPECT_EQ(dialog.path_buffer, file_name_buffer) << "one file name buffer for every command";

        const RecordedCall& analysis = calls[1];
        EXPECT_EQ(analysis.path_buffer, file_name_buffer) << "the path is the file name buffer";
        EXPECT_EQ(analysis.text, command.dialog.path) << "as the dialog left it";
        EXPECT_EQ(analysis.message_buffer, dialog.message_buffer);
        EXPECT_NE(analysis.report_string, 0u);
        EXPECT_EQ(analysis.report_length, 0u) << "the report string reaches the analysis empty";

        if (refused) {
            const RecordedCall& message_out = calls[2];
            EXPECT_EQ(message_out.window, program_.StatusBar());
            EXPECT_EQ(message_out.message_buffer, dialog.message_buffer)
                << "FnMessageOut shows the message buffer itself";
            EXPECT_EQ(message_out.text, command.answer.message);
        } else {
            shown = *command.answer.report;
        }
        EXPECT_EQ(Report(), shown) << "a report replaces the whole text; a refusal keeps it";
    }
}

struct BoxContents {
    std::vector<int> visible_buttons;
    bool shows_icon = false;
};

BOOL CALLBACK TakeBoxChild(HWND child, LPARAM context) {
    auto& contents = *reinterpret_cast<BoxContents*>(context);
    if (!IsWindowVisible(child)) {
        return TRUE;
    }
    const std::wstring window_class = e2e::WindowClassName(child);
    if (_wcsicmp(window_class.c_str(), L"Button") == 0) {
        contents.visible_buttons.push_back(GetDlgCtrlID(child));
    }
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (_wcsicmp(window_class.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
        SendMessageW(child, STM_GETICON, 0, 0) != 0) {
        contents.shows_icon = true;
    }
    return TRUE;
}

BoxContents ContentsOf(HWND box) {
    BoxContents contents;
    EnumChildWindows(box, TakeBoxChild, reinterpret_cast<LPARAM>(&contents));
    return contents;
}

// The box shows the library's text from the message buffer under the program's own caption,
// with an OK button only; the command ends with it, and the next one starts afresh.
TEST_F(ScriptedCommands, ADialogThatCannotBeShownEndsTheCommandWithAnOwnedOkBox) {
    const std::wstring reason = L"ダイアログを出せません (scripted)";
    program_.Script(kGetOpenFileName, scripted::DialogFails(reason));
    program_.Script(kGetOpenFileName, scripted::Chosen(L"C:\\after.bmp"));
    program_.Script(kAnalBitmap, scripted::Reports(kBitmapReport));

    program_.PostCommand(IDM_ANALYZE_BITMAP);
    ASSERT_TRUE(program_.WaitForCalls(1));
    HWND box = e2e::WaitForMessageBox(program_.Program(), reason);
    ASSERT_NE(box, nullptr) << "no box with the message buffer's text";
    // Shown only once it has hidden or removed the buttons that it does not use.
    ASSERT_TRUE(e2e::WaitFor([&] { return IsWindowVisible(box) != FALSE; }));
    EXPECT_EQ(GetWindow(box, GW_OWNER), program_.MainWindow());
    EXPECT_EQ(e2e::WindowText(box), kDialogFailureCaption);
    const BoxContents contents = ContentsOf(box);
    EXPECT_EQ(contents.visible_buttons, std::vector<int>{IDOK});
    EXPECT_FALSE(contents.shows_icon);
    EXPECT_EQ(program_.DialogsCreated(), 1u);

    e2e::PressOk(box);
    ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(box); }));
    EXPECT_EQ(Report(), L"");
    // The next command's calls follow right after the failed dialog: nothing came between.
    program_.PostCommand(IDM_ANALYZE_BITMAP);
    ASSERT_TRUE(program_.WaitForCalls(3));
    program_.WaitUntilIdle();
    const std::vector<RecordedCall> calls = program_.Calls();
    EXPECT_EQ(scripted::FunctionsOf(calls),
              (Functions{kGetOpenFileName, kGetOpenFileName, kAnalBitmap}));
    EXPECT_EQ(Report(), kBitmapReport);
}

// One command at a time: whichever way a command ended, the next one runs.
TEST_F(ScriptedCommands, TheNextCommandRunsAfterEveryWayACommandEnds) {
    struct Ending {
        const char* name;
        Reply dialog;
        Reply analysis; // unused when the dialog fails
    };
    const std::wstring reason = L"ダイアログなし";
    const std::vector<Ending> endings = {
        {"DialogFailure", scripted::DialogFails(reason), Reply{}},
        {"Cancel", scripted::Dismissed(), scripted::Refuses(L"拡張子が.bmpでありません。")},
        {"AnalysisFailure", scripted::Chosen(L"C:\\a.bmp"), scripted::Refuses(L"読めません")},
        {"Success", scripted::Chosen(L"C:\\b.bmp"), scripted::Reports(kBitmapReport)},
    };
    for (const Ending& ending : endings) {
        program_.Script(kGetOpenFileName, ending.dialog);
        if (ending.dialog.result != 0) {
            program_.Script(kAnalBitmap, ending.analysis);
        }
    }
    // The command that follows the last ending.
    program_.Script(kGetOpenFileName, scripted::Dismissed());
    program_.Script(kAnalBitmap, scripted::Refuses(L"拡張子が.bmpでありません。"));

    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        const std::size_t before = program_.Calls().size();
        program_.PostCommand(IDM_ANALYZE_BITMAP);
        ASSERT_TRUE(program_.WaitForCalls(before + 1)) << "the command was dropped";
        ASSERT_EQ(program_.Calls()[before].function, kGetOpenFileName);
        if (ending.dialog.result == 0) {
            HWND box = e2e::WaitForMessageBox(program_.Program(), reason);
            ASSERT_NE(box, nullptr);
            e2e::PressOk(box);
            ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(box); }));
        }
        program_.WaitUntilIdle();
    }
    const std::size_t before = program_.Calls().size();
    program_.PostCommand(IDM_ANALYZE_BITMAP);
    ASSERT_TRUE(program_.WaitForCalls(before + 1)) << "the command after the success was dropped";
    EXPECT_EQ(program_.Calls()[before].function, kGetOpenFileName);
}

// Ids other than the three commands, such as the report area's notifications, call nothing. The
// character posted to the report area after them shows once they have all been handled: the
// thread takes its posted messages in order.
TEST_F(ScriptedCommands, OtherIdsCallNoExport) {
    const std::vector<WPARAM> ignored = {MAKEWPARAM(IDC_EDIT, EN_CHANGE), IDC_EDIT, 205, 201, 0,
                                         MAKEWPARAM(IDC_STATUSBAR, 0)};
    for (const WPARAM wparam : ignored) {
        program_.PostCommand(wparam);
    }
    ASSERT_TRUE(e2e::WaitUntilEarlierPostsAreTaken(program_.ReportArea()));
    EXPECT_EQ(scripted::FunctionsOf(program_.Calls()), Functions{});

    program_.Script(kGetOpenFileName, scripted::Chosen(L"C:\\only.bmp"));
    program_.Script(kAnalBitmap, scripted::Reports(kBitmapReport));
    EXPECT_EQ(scripted::FunctionsOf(Run(IDM_ANALYZE_BITMAP, 2)),
              (Functions{kGetOpenFileName, kAnalBitmap}));
}

TEST_F(ScriptedCommands, TheExitCommandEndsTheProgramWithZeroAndCallsNoExport) {
    program_.PostCommand(IDM_EXIT);
    EXPECT_EQ(program_.Program().WaitForExit(), 0u);
    EXPECT_TRUE(program_.Calls().empty());
}

} // namespace
