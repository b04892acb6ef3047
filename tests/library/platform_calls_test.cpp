// The platform requests of the exports, call by call with every argument, and the texts that
// each outcome leaves: the whole-file loader, the open-file dialog and the status message.
#include "fixtures.h"
#include "platform_call_log.h"

#include "SubKelmira.h"
#include "text/library_texts.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace fixtures;

#if defined(_MSC_VER)
#define KELMIRA_NOINLINE __declspec(noinline)
#else
#define KELMIRA_NOINLINE __attribute__((noinline))
#endif

namespace {

using kelmira::AnalysisFunction;

// Fills the stack below the caller's frame, where the frames of the caller's next call will lie,
// with a pattern: a local that the library leaves unset then holds the pattern, not a lucky 0.
KELMIRA_NOINLINE void PaintStack() {
    volatile unsigned char area[32 * 1024];
    for (volatile unsigned char& byte : area) {
        byte = 0xA5;
    }
}

// A message buffer that held a longer text: nothing of it may show behind the next one.
struct UsedMessage {
    wchar_t chars[kelmira::kMessageCapacity];
    UsedMessage() {
        std::fill(std::begin(chars), std::end(chars), L'x');
        chars[kelmira::kMessageCapacity - 1] = L'\0';
    }
    std::wstring Text() const { return chars; }
};

// ---- The whole-file loader

struct LoaderCase {
    const char* name;
    AnalysisFunction analysis;
    const wchar_t* file_name;
    Bytes (*contents)(); // nullptr: no such file
    ScriptedAnswers answers;
    // "path" is the path as passed, "file" the handle CreateFileW gave.
    std::vector<std::string> calls;
    std::wstring (*message)(const std::wstring& path);
    int result;
};

void PrintTo(const LoaderCase& c, std::ostream* os) {
    *os << c.name;
}

Bytes NoBytes() {
    return {};
}

const LoaderCase kLoaderCases[] = {
    {"FileCannotBeOpened",
     FnAnalBitmap,
     L"missing.bmp",
     nullptr,
     {},
     {"SetLastError(0)",
      "CreateFileW(path, 0x80000000, 0x1, null, 3, 0x80, null) -> INVALID_HANDLE_VALUE",
      "GetLastError() -> 2",
      "FormatMessageW(0x1300, null, 2, 0x400, &text = null, 0, null) -> text#1",
      "LocalFree(text#1) -> null"},
     [](const std::wstring& path) {
         return path + L"の読み込みハンドルを作成することができません\n理由：" + SystemText(2);
     },
     0},
    {"SizeQueryFails",
     FnAnalBitmap,
     L"small.bmp",
     WorkedExampleBitmap,
     FileSizeAnswer(INVALID_FILE_SIZE, 0, ERROR_INVALID_HANDLE),
     {"SetLastError(0)", "CreateFileW(path, 0x80000000, 0x1, null, 3, 0x80, null) -> file",
      "SetLastError(0)", "GetFileSize(file, &high = 0) -> INVALID_FILE_SIZE, high 0",
      "GetLastError() -> 6",
      "FormatMessageW(0x1300, null, 6, 0x400, &text = null, 0, null) -> text#1",
      "LocalFree(text#1) -> null", "CloseHandle(file) -> TRUE"},
     [](const std::wstring&) { return SystemText(ERROR_INVALID_HANDLE); },
     0},
    {"TooLarge",
     FnAnalBitmap,
     L"small.bmp",
     WorkedExampleBitmap,
     FileSizeAnswer(3, 1, 0),
     {"SetLastError(0)", "CreateFileW(path, 0x80000000, 0x1, null, 3, 0x80, null) -> file",
      "SetLastError(0)", "GetFileSize(file, &high = 0) -> 3, high 1", "CloseHandle(file) -> TRUE"},
     [](const std::wstring& path) { return L"ファイル" + path + L"のサイズが大き過ぎます"; },
     0},
    // A low part of all ones with no error code is a size: here one of 12 GiB - 1 byte.
    {"TooLargeWithLowPartAllOnes",
     FnAnalIcon,
     L"small.ico",
     WorkedExampleIcon,
     FileSizeAnswer(INVALID_FILE_SIZE, 2, 0),
     {"SetLastError(0)", "CreateFileW(path, 0x80000000, 0x1, null, 3, 0x80, null) -> file",
      "SetLastError(0)", "GetFileSize(file, &high = 0) -> INVALID_FILE_SIZE, high 2",
      "GetLastError() -> 0", "CloseHandle(file) -> TRUE"},
     [](const std::wstring& path) { return L"ファイル" + path + L"のサイズが大き過ぎます"; },
     0},
    {"ReadFails",
     FnAnalBitmap,
     L"small.bmp",
     WorkedExampleBitmap,
     ReadFails(ERROR_LOCK_VIOLATION),
     {"SetLastError(0)", "CreateFileW(path, 0x80000000, 0x1, null, 3, 0x80, null) -> file",
      "SetLastError(0)", "GetFileSize(file, &high = 0) -> 70, high 0", "SetLastError(0)",
      "ReadFile(file, block, 70, &read, null) -> FALSE", "GetLastError() -> 33",
      "FormatMessageW(0x1300, null, 33, 0x400, &text = null, 0, null) -> text#1",
      "LocalFree(text#1) -> null", "CloseHandle(file) -> TRUE"},
     [](const std::wstring& path) {
         return path + L"を読む込むことができません\n理由：" + SystemText(ERROR_LOCK_VIOLATION);
     },
     0},
    {"BitmapRead",
     FnAnalBitmap,
     L"small.bmp",
     WorkedExampleBitmap,
     {},
     {"SetLastError(0)", "CreateFileW(path, 0x80000000, 0x1, null, 3, 0x80, null) -> file",
      "SetLastError(0)", "GetFileSize(file, &high = 0) -> 70, high 0", "SetLastError(0)",
      "ReadFile(file, block, 70, &read, null) -> TRUE, read 70", "CloseHandle(file) -> TRUE"},
     [](const std::wstring&) { return std::wstring(L"正常です。"); },
     1},
    {"IconRead",
     FnAnalIcon,
     L"small.ico",
     WorkedExampleIcon,
     {},
     {"SetLastError(0)", "CreateFileW(path, 0x80000000, 0x1, null, 3, 0x80, null) -> file",
      "SetLastError(0)", "GetFileSize(file, &high = 0) -> 1150, high 0", "SetLastError(0)",
      "ReadFile(file, block, 1150, &read, null) -> TRUE, read 1150", "CloseHandle(file) -> TRUE"},
     [](const std::wstring&) { return std::wstring(L"正常です。"); },
     1},
    // The loader reads the empty file; the bitmap analysis then finds no signature.
    {"EmptyFile",
     FnAnalBitmap,
     L"empty.bmp",
     NoBytes,
     {},
     {"SetLastError(0)", "CreateFileW(path, 0x80000000, 0x1, null, 3, 0x80, null) -> file",
      "SetLastError(0)", "GetFileSize(file, &high = 0) -> 0, high 0", "SetLastError(0)",
      "ReadFile(file, block, 0, &read, null) -> TRUE, read 0", "CloseHandle(file) -> TRUE"},
     [](const std::wstring& path) { return NotBitmapMessage(path); },
     0},
};

class LoaderCalls : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(LoaderCalls, EveryRequestInOrderAndTheOutcomeText) {
    const LoaderCase& c = GetParam();
    TempFolder folder;
    const std::wstring path = c.contents != nullptr ? folder.Write(c.file_name, c.contents())
                                                    : folder.Path() + L"\\" + c.file_name;
    std::wstring report;
    UsedMessage message;

    PlatformCallLog log(c.answers);
    ASSERT_EQ(log.Unpatched(), std::vector<std::string>{});
    log.NameText(path, "path");
    PaintStack();
    const int result = c.analysis(path.c_str(), report, message.chars);

    ExpectCalls(log.Calls(), c.calls);
    const std::wstring expected = c.message(path);
    ASSERT_LT(expected.size(), std::size_t{kelmira::kMessageCapacity}) << "it would be cut";
    EXPECT_EQ(message.Text(), expected);
    EXPECT_EQ(result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, LoaderCalls, ::testing::ValuesIn(kLoaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct WrongExtensionCase {
    const char* name;
    AnalysisFunction analysis;
    const wchar_t* file_name; // a file that would load lies there
    const wchar_t* message;
};

void PrintTo(const WrongExtensionCase& c, std::ostream* os) {
    *os << c.name;
}

class WrongExtension : public ::testing::TestWithParam<WrongExtensionCase> {};

TEST_P(WrongExtension, MakesNoPlatformRequest) {
    const WrongExtensionCase& c = GetParam();
    TempFolder folder;
    const std::wstring path = folder.Write(c.file_name, WorkedExampleBitmap());
    std::wstring report;
    UsedMessage message;

    PlatformCallLog log;
    ASSERT_EQ(log.Unpatched(), std::vector<std::string>{});
    EXPECT_EQ(c.analysis(path.c_str(), report, message.chars), 0);

    EXPECT_EQ(log.Calls(), std::vector<std::string>{});
    EXPECT_EQ(message.Text(), c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongExtension,
                         ::testing::Values(WrongExtensionCase{"Bitmap", FnAnalBitmap,
                                                              L"picture.txt",
                                                              L"拡張子が.bmpでありません。"},
                                           WrongExtensionCase{"Icon", FnAnalIcon, L"picture.bmp",
                                                              L"拡張子が.icoでありません。"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The open-file dialog

// Stands for the owner window: the dialog is never shown, so no window is needed.
const HWND kOwner = reinterpret_cast<HWND>(ULONG_PTR{0x51E0});

// The dialog's file types: three pairs of description and pattern, each ended by a zero, and one
// more zero after the last, the literal's own.
constexpr wchar_t kFileTypeChars[] = L"テキスト ファイル(*.txt)\0*.txt\0"
                                     L"画像ファイル(*.BMP;*.JPG;*.GIF;*.TIF;*.PNG;*.ICO)\0"
                                     L"*.BMP;*.JPG;*.GIF;*.TIF;*.PNG;*.ICO\0"
                                     L"すべてのファイル(*.*)\0*.*\0";
const std::wstring kFileTypeList(std::begin(kFileTypeChars), std::end(kFileTypeChars));

// The program's file name buffer, holding an earlier choice.
struct PathBuffer {
    wchar_t chars[512];
    PathBuffer() {
        const std::wstring earlier = L"C:\\earlier\\choice.ico";
        std::copy(earlier.c_str(), earlier.c_str() + earlier.size() + 1, chars);
    }
    std::wstring Text() const { return chars; }
};

TEST(DialogDescription, EveryFieldOfWhatTheDialogIsGiven) {
    PathBuffer path;
    UsedMessage message;
    ScriptedAnswers answers;
    answers.chosen_file = L"C:\\pictures\\chosen.bmp";
    PlatformCallLog log(answers);
    ASSERT_EQ(log.Unpatched(), std::vector<std::string>{});
    ASSERT_EQ(FnGetOpenFileName(kOwner, path.chars, message.chars), 1);
    ASSERT_EQ(log.Dialogs().size(), 1u);
    const DialogSeen& seen = log.Dialogs()[0];
    const OPENFILENAMEW& d = seen.description;

    // The description as this architecture lays it out.
#ifdef _WIN64
    const std::string size = "152";
#else
    const std::string size = "88";
#endif
    struct Field {
        const char* name;
        std::string seen;
        std::string expected;
    };
    const Field fields[] = {
        {"lStructSize", std::to_string(d.lStructSize), size},
        {"hwndOwner", Address(d.hwndOwner), Address(kOwner)},
        {"hInstance", Address(d.hInstance), "null"},
        {"lpstrFilter", seen.filter, "\"" + Utf8(kFileTypeList) + "\""},
        {"lpstrCustomFilter", Address(d.lpstrCustomFilter), "null"},
        {"nMaxCustFilter", std::to_string(d.nMaxCustFilter), "0"},
        {"nFilterIndex", std::to_string(d.nFilterIndex), "1"},
        {"lpstrFile", Address(d.lpstrFile), Address(path.chars)},
        {"lpstrFile's text at the call", seen.file, "\"\""},
        {"nMaxFile", std::to_string(d.nMaxFile), "260"},
        {"lpstrFileTitle", Address(d.lpstrFileTitle), "null"},
        {"nMaxFileTitle", std::to_string(d.nMaxFileTitle), "0"},
        {"lpstrInitialDir", Address(d.lpstrInitialDir), "null"},
        {"lpstrTitle", seen.title, "\"ファイルを開く\""},
        {"Flags", std::to_string(d.Flags), std::to_string(0x1000)},
        {"nFileOffset", std::to_string(d.nFileOffset), "0"},
        {"nFileExtension", std::to_string(d.nFileExtension), "0"},
        {"lpstrDefExt", Address(d.lpstrDefExt), "null"},
        {"lCustData", std::to_string(d.lCustData), "0"},
        {"lpfnHook", Address(reinterpret_cast<ULONG_PTR>(d.lpfnHook)), "null"},
        {"lpTemplateName", Address(d.lpTemplateName), "null"},
        {"pvReserved", Address(d.pvReserved), "null"},
        {"dwReserved", std::to_string(d.dwReserved), "0"},
        {"FlagsEx", std::to_string(d.FlagsEx), "0"},
    };
    for (const Field& field : fields) {
        EXPECT_EQ(field.seen, field.expected) << field.name;
    }
    // The dialog reads the list up to its second zero in a row. Seen through a pointer, a list
    // that lacks its last zero still ends in two whenever a zero happens to follow it in memory,
    // so the library's own text must hold both.
    EXPECT_EQ(std::size(kelmira::library_texts::kFileTypes), kFileTypeList.size());
}

struct DialogCase {
    const char* name;
    const wchar_t* chosen_file; // empty: the dialog returns FALSE
    DWORD dialog_error;
    int result;
    const wchar_t* message;
    const wchar_t* path_after;
    std::vector<std::string> calls;
};

void PrintTo(const DialogCase& c, std::ostream* os) {
    *os << c.name;
}

const wchar_t kDialogFailure[] =
    L"[ファイルを開く] ダイアログ ボックスを表示することができません。";

const DialogCase kDialogCases[] = {
    {"FileChosen",
     L"C:\\pictures\\chosen.bmp",
     0,
     1,
     L"正常です。",
     L"C:\\pictures\\chosen.bmp",
     {"SetLastError(0)", "GetOpenFileNameW(description) -> TRUE"}},
    // The extended error is asked only after a dialog that returned FALSE.
    {"FileChosenWhileAnExtendedErrorStands",
     L"C:\\pictures\\chosen.ico",
     0x3003,
     1,
     L"正常です。",
     L"C:\\pictures\\chosen.ico",
     {"SetLastError(0)", "GetOpenFileNameW(description) -> TRUE"}},
    {"Dismissed",
     L"",
     0,
     1,
     L"正常です。",
     L"",
     {"SetLastError(0)", "GetOpenFileNameW(description) -> FALSE",
      "CommDlgExtendedError() -> 0x0"}},
    // FNERR_BUFFERTOOSMALL: the path does not fit.
    {"BufferTooSmall",
     L"",
     0x3003,
     0,
     kDialogFailure,
     L"",
     {"SetLastError(0)", "GetOpenFileNameW(description) -> FALSE",
      "CommDlgExtendedError() -> 0x3003"}},
    // CDERR_DIALOGFAILURE: the dialog could not be made.
    {"CannotBeShown",
     L"",
     0xFFFF,
     0,
     kDialogFailure,
     L"",
     {"SetLastError(0)", "GetOpenFileNameW(description) -> FALSE",
      "CommDlgExtendedError() -> 0xffff"}},
};

class DialogOutcome : public ::testing::TestWithParam<DialogCase> {};

TEST_P(DialogOutcome, ResultTextPathAndRequests) {
    const DialogCase& c = GetParam();
    PathBuffer path;
    UsedMessage message;
    ScriptedAnswers answers;
    answers.chosen_file = c.chosen_file;
    answers.dialog_error = c.dialog_error;

    PlatformCallLog log(answers);
    ASSERT_EQ(log.Unpatched(), std::vector<std::string>{});
    const int result = FnGetOpenFileName(kOwner, path.chars, message.chars);

    ExpectCalls(log.Calls(), c.calls);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(message.Text(), c.message);
    EXPECT_EQ(path.Text(), c.path_after);
    ASSERT_EQ(log.Dialogs().size(), 1u);
    EXPECT_EQ(log.Dialogs()[0].file, "\"\"") << "the path buffer was not emptied first";
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogOutcome, ::testing::ValuesIn(kDialogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The status message

// Stands for the status bar: every message to it has a scripted answer.
const HWND kStatusBar = reinterpret_cast<HWND>(ULONG_PTR{0x5B00});
// What the bar answers to SB_SIMPLE, unlike any answer to SB_SETTEXTW below.
constexpr LRESULT kSimpleModeAnswer = 81;

struct StatusCase {
    const char* name;
    const wchar_t* text;
    LRESULT text_answer; // the bar's answer to SB_SETTEXTW
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusMessage : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusMessage, BeepThenSimpleModeThenTheTextAndItsAnswer) {
    const StatusCase& c = GetParam();
    std::wstring text = c.text;
    ScriptedAnswers answers;
    answers.message_answers = {{SB_SIMPLE, kSimpleModeAnswer}, {SB_SETTEXTW, c.text_answer}};

    PlatformCallLog log(answers);
    ASSERT_EQ(log.Unpatched(), std::vector<std::string>{});
    log.NameValue(kStatusBar, "status bar");
    log.NameValue(text.c_str(), "text");
    const int result = FnMessageOut(kStatusBar, text.c_str());

    ExpectCalls(
        log.Calls(),
        {"MessageBeep(0) -> TRUE", "SendMessageW(status bar, 0x409, 0x1, 0x0) -> 81",
         "SendMessageW(status bar, 0x40b, 0x1ff, text) -> " + std::to_string(c.text_answer)});
    EXPECT_EQ(result, c.text_answer);
    EXPECT_EQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusMessage,
    ::testing::Values(
        StatusCase{"EmptyText", L"", TRUE},
        StatusCase{"LoaderTextRefused",
                   L"C:\\a.bmpの読み込みハンドルを作成することができません\n理由：x\r\n", FALSE},
        StatusCase{"OddAnswer", L"拡張子が.bmpでありません。", 0x2F2F},
        StatusCase{"NegativeAnswer", L"正常です。", -1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
