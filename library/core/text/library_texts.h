// Every fixed text of SubKelmira.dll: the outcome texts that it leaves in a caller's message
// buffer, and the open-file dialog's title and file types. (The report captions stay in their
// report tables, in report order.) They are kept word for word as users have always read them,
// unusual wording included ("読む込む", no closing full stop on some): users and their notes
// quote them, so they are not to be "corrected".
#pragma once

namespace kelmira::library_texts {

// What the message buffer holds after every successful call.
inline constexpr wchar_t kSuccess[] = L"正常です。";

// The analysis functions: a path whose last four characters are not the extension.
inline constexpr wchar_t kWrongBitmapExtension[] = L"拡張子が.bmpでありません。";
inline constexpr wchar_t kWrongIconExtension[] = L"拡張子が.icoでありません。";

// The path, then this: a file that does not start with B M.
inline constexpr wchar_t kNotBitmapAfterPath[] = L"はビットマップではありません";
// These around the path: a file that ends before a header that the report shows.
inline constexpr wchar_t kTruncatedBeforePath[] = L"ファイル";
inline constexpr wchar_t kTruncatedAfterPath[] = L"のヘッダーが途中で切れています";

// The whole-file loader: the path, then one of these, then the system's text for the code.
inline constexpr wchar_t kCannotOpenAfterPath[] =
    L"の読み込みハンドルを作成することができません\n理由：";
inline constexpr wchar_t kCannotReadAfterPath[] = L"を読む込むことができません\n理由：";
// These around the path: a file of 4 GiB or more.
inline constexpr wchar_t kTooLargeBeforePath[] = L"ファイル";
inline constexpr wchar_t kTooLargeAfterPath[] = L"のサイズが大き過ぎます";

// The open-file dialog could not be shown, whatever the dialog's own error code.
inline constexpr wchar_t kDialogFailure[] =
    L"[ファイルを開く] ダイアログ ボックスを表示することができません。";

inline constexpr wchar_t kDialogTitle[] = L"ファイルを開く";

// The dialog's file types: pairs of description and pattern, each zero-terminated; one more zero
// ends the list. The text files come first and are the type selected when the dialog opens, so
// that no picture shows until the user switches the type: kept as users have always met the
// dialog, and as the usage steps tell them to switch it.
inline constexpr wchar_t kFileTypes[] = L"テキスト ファイル(*.txt)\0"
                                        L"*.txt\0"
                                        L"画像ファイル(*.BMP;*.JPG;*.GIF;*.TIF;*.PNG;*.ICO)\0"
                                        L"*.BMP;*.JPG;*.GIF;*.TIF;*.PNG;*.ICO\0"
                                        L"すべてのファイル(*.*)\0"
                                        L"*.*\0";

} // namespace kelmira::library_texts
