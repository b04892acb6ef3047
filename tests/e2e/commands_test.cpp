// The menu commands as a person uses them: the open-file dialog, the report area, the status
// bar, the layout and the two ways to end the program.
#include "app_driver.h"
#include "fixtures.h"
#include "window_probe.h"

#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2e::Process;
using fixtures::Bytes;

using fixtures::kWrongBitmapExtension;
using fixtures::kWrongIconExtension;

// The program with its main window shown, and files to open in it.
class Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = Process::Start();
        ASSERT_TRUE(program_.IsValid());
        main_window_ = e2e::WaitForMainWindow(program_);
        ASSERT_NE(main_window_, nullptr);
        report_area_ = GetDlgItem(main_window_, IDC_EDIT);
        status_bar_ = GetDlgItem(main_window_, IDC_STATUSBAR);
        ASSERT_NE(report_area_, nullptr);
        ASSERT_NE(status_bar_, nullptr);
        bitmap_ = files_.Write(L"example.bmp", fixtures::WorkedExampleBitmap());
        icon_ = files_.Write(L"example.ico", fixtures::WorkedExampleIcon());
    }

    // Chooses `command`, waits for its dialog and hands it to `answer`, then waits until the
    // command has run to its end.
    template <typename Answer> void RunCommand(int command, Answer answer) {
        e2e::PostCommand(main_window_, command);
        HWND dialog = e2e::WaitForOpenDialog(main_window_);
        ASSERT_NE(dialog, nullptr) << "no open-file dialog";
        answer(dialog);
        e2e::WaitForCommandEnd(main_window_);
    }

    void Open(int command, const std::wstring& path) {
        RunCommand(command, [&](HWND dialog) { e2e::OpenPath(dialog, path); });
    }
    void Cancel(int command) { RunCommand(command, e2e::CancelDialog); }

    std::wstring Report() const { return e2e::ControlText(report_area_); }
    std::wstring Status() const { return e2e::StatusBarText(status_bar_); }

    // A text as the status bar keeps it: it may store each control character, such as the line
    // break in the loader's texts, as a space.
    static std::wstring AsStatusText(std::wstring text) {
        for (wchar_t& character : text) {
            if (character < L' ') {
                character = L' ';
            }
        }
        return text;
    }

    static std::wstring BitmapReport() {
        return fixtures::Report(fixtures::WorkedExampleBitmapLines());
    }
    static std::wstring IconReport() {
        return fixtures::Report(fixtures::WorkedExampleIconLines());
    }

    Process program_;
    HWND main_window_ = nullptr;
    HWND report_area_ = nullptr;
    HWND status_bar_ = nullptr;
    fixtures::TempFolder files_;
    std::wstring bitmap_;
    std::wstring icon_;
};

TEST_F(Commands, EachReportReplacesTheWholeTextAndSuccessShowsNoStatus) {
    Open(IDM_ANALYZE_BITMAP, bitmap_);
    EXPECT_EQ(Report(), BitmapReport());
    Open(IDM_ANALYZE_BITMAP, bitmap_);
    EXPECT_EQ(Report(), BitmapReport()) << "the same file twice shows one report";
    Open(IDM_ANALYZE_ICON, icon_);
    EXPECT_EQ(Report(), IconReport());
    EXPECT_EQ(Status(), L"");
}

// Each failure comes after a success: the status bar shows the library's text in simple mode,
// the report stays, and the next success leaves the failure text in view.
TEST_F(Commands, AFailureShowsItsTextAndKeepsTheReportUntilTheNextSuccess) {
    const std::wstring not_a_bitmap = files_.Write(L"picture.bmp", Bytes{'P', 'K', 3, 4, 0, 0});
    const std::wstring locked = files_.Write(L"locked.bmp", fixtures::WorkedExampleBitmap());
    struct Failure {
        const char* name;
        int command;
        const std::wstring* path; // nullptr: the dialog is cancelled
        std::wstring status;
    };
    const std::vector<Failure> failures = {
        {"CancelledBitmap", IDM_ANALYZE_BITMAP, nullptr, kWrongBitmapExtension},
        {"CancelledIcon", IDM_ANALYZE_ICON, nullptr, kWrongIconExtension},
        {"NoBitmap", IDM_ANALYZE_BITMAP, &not_a_bitmap, fixtures::NotBitmapMessage(not_a_bitmap)},
        {"Locked", IDM_ANALYZE_BITMAP, &locked,
         fixtures::CannotOpenMessage(locked, ERROR_SHARING_VIOLATION)},
    };
    // Held without sharing, so the program cannot open it.
    const kelmira::FileHandle lock(
        CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock.IsValid());

    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        Open(IDM_ANALYZE_BITMAP, bitmap_);
        ASSERT_EQ(Report(), BitmapReport());

        if (failure.path == nullptr) {
            Cancel(failure.command);
        } else {
            Open(failure.command, *failure.path);
        }
        EXPECT_EQ(AsStatusText(Status()), AsStatusText(failure.status));
        EXPECT_TRUE(e2e::IsSimpleMode(status_bar_)) << "the text would not be drawn";
        EXPECT_EQ(Report(), BitmapReport());

        Open(IDM_ANALYZE_ICON, icon_);
        EXPECT_EQ(Report(), IconReport());
        EXPECT_EQ(AsStatusText(Status()), AsStatusText(failure.status));
    }
}

TEST_F(Commands, TypedTextStaysAfterAFailureAndGoesAtTheNextReport) {
    const std::wstring typed = L"メモ: typed by hand";
    e2e::TypeText(report_area_, typed);
    ASSERT_TRUE(e2e::WaitFor([&] { return Report() == typed; })) << "typed: " << Report();

    Cancel(IDM_ANALYZE_ICON);
    EXPECT_EQ(Status(), kWrongIconExtension);
    EXPECT_EQ(Report(), typed);

    Open(IDM_ANALYZE_BITMAP, bitmap_);
    EXPECT_EQ(Report(), BitmapReport());
}

// The dialog's own message loop still hands a posted command to the window: it is ignored, not
// kept for later, and the open dialog's answer is the one that counts.
TEST_F(Commands, AnAnalysisCommandWhileTheDialogIsOpenIsIgnored) {
    Open(IDM_ANALYZE_BITMAP, bitmap_);
    ASSERT_EQ(Report(), BitmapReport());

    RunCommand(IDM_ANALYZE_BITMAP, [&](HWND dialog) {
        e2e::PostCommand(main_window_, IDM_ANALYZE_ICON);
        const bool taken = e2e::WaitUntilEarlierPostsAreTaken(e2e::FileNameEdit(dialog));
        EXPECT_TRUE(taken) << "the marker did not reach the file-name box";
        EXPECT_EQ(e2e::CountOpenDialogs(main_window_), 1) << "the second command opened a dialog";
        e2e::CancelDialog(dialog);
    });
    EXPECT_EQ(Status(), kWrongBitmapExtension);
    EXPECT_EQ(Report(), BitmapReport());
    EXPECT_EQ(e2e::CountOpenDialogs(main_window_), 0);

    // A command kept for later would run now, ahead of this character.
    ASSERT_TRUE(e2e::WaitUntilEarlierPostsAreTaken(report_area_));
    EXPECT_EQ(e2e::CountOpenDialogs(main_window_), 0) << "the ignored command ran afterwards";
    EXPECT_EQ(Status(), kWrongBitmapExtension);
}

// OFN_FILEMUSTEXIST: the dialog itself refuses the name, so no analysis sees it.
TEST_F(Commands, TheDialogRefusesAFileThatDoesNotExist) {
    const std::wstring missing = files_.Path() + L"\\missing.bmp";
    RunCommand(IDM_ANALYZE_BITMAP, [&](HWND dialog) {
        e2e::OpenPath(dialog, missing);
        HWND warning = e2e::WaitForOwnedMessageBox(dialog);
        ASSERT_NE(warning, nullptr) << "the dialog took a missing file";
        EXPECT_TRUE(IsWindow(dialog));
        e2e::PressOk(warning);
        ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(warning); }));
        e2e::CancelDialog(dialog);
    });
    EXPECT_EQ(Status(), kWrongBitmapExtension) << "only the cancel reached the analysis";
}

TEST_F(Commands, TheDialogIsOwnedTitledAndOpensOnTheTextFilter) {
    e2e::PostCommand(main_window_, IDM_ANALYZE_BITMAP);
    HWND dialog = e2e::WaitForOpenDialog(main_window_);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(e2e::WindowText(dialog), L"ファイルを開く");
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), main_window_);
    EXPECT_FALSE(IsWindowEnabled(main_window_)) << "the dialog is modal";
    HWND file_types = GetDlgItem(dialog, e2e::kFileTypeListId);
    const std::vector<std::wstring> expected = {
        L"テキスト ファイル(*.txt)",
        L"画像ファイル(*.BMP;*.JPG;*.GIF;*.TIF;*.PNG;*.ICO)",
        L"すべてのファイル(*.*)",
    };
    EXPECT_EQ(e2e::ComboBoxItems(file_types), expected);
    EXPECT_EQ(SendMessageW(file_types, CB_GETCURSEL, 0, 0), 0);
    e2e::CancelDialog(dialog);
    e2e::WaitForCommandEnd(main_window_);
}

// The report area from 0, 0 over the whole client width and the client height less the status
// bar's; the status bar along the bottom edge, full width.
TEST_F(Commands, TheReportAreaFillsTheClientAreaAboveTheStatusBar) {
    const std::vector<SIZE> sizes = {{900, 700}, {420, 260}, {647, 400}};
    for (const SIZE& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
        SetWindowPos(main_window_, nullptr, 0, 0, size.cx, size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT outer = {};
        std::string seen;
        const auto laid_out = [&] {
            GetWindowRect(main_window_, &outer);
            return outer.right - outer.left == size.cx && outer.bottom - outer.top == size.cy &&
                   e2e::ChildrenLaidOut(main_window_, &seen);
        };
        EXPECT_TRUE(e2e::WaitFor(laid_out)) << "outer size " << outer.right - outer.left << " x "
                                            << outer.bottom - outer.top << ", " << seen;
    }
}

TEST_F(Commands, TheExitCommandAndTheCloseBoxEndTheProgramWithZero) {
    struct Ending {
        const char* name;
        UINT message;
        WPARAM wparam;
    };
    const std::vector<Ending> endings = {
        {"ExitCommand", WM_COMMAND, IDM_EXIT},
        {"CloseBox", WM_SYSCOMMAND, SC_CLOSE},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        if (!program_.IsValid()) {
            program_ = Process::Start();
            main_window_ = e2e::WaitForMainWindow(program_);
            ASSERT_NE(main_window_, nullptr);
        }
        PostMessageW(main_window_, ending.message, ending.wparam, 0);
        EXPECT_EQ(program_.WaitForExit(), 0u);
        program_ = Process();
    }
}

// Closing the window from outside while its dialog is up (WM_CLOSE, as from the task bar) takes
// the dialog with it; the dialog returns, the command ends and the program ends with 0.
TEST_F(Commands, ClosingTheWindowWhileItsDialogIsUpEndsTheProgramWithZero) {
    e2e::PostCommand(main_window_, IDM_ANALYZE_BITMAP);
    ASSERT_NE(e2e::WaitForOpenDialog(main_window_), nullptr);
    e2e::RequestClose(main_window_);
    EXPECT_EQ(program_.WaitForExit(), 0u);
}

} // namespace
