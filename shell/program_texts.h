// Every fixed text of WndKelmira.exe that the user sees outside the menu (the menu's own texts
// are in the resource script, which the resource compiler builds into the menu). After a menu
// command every other text comes from the library's message buffer. They are kept word for word
// as users have always read them, unusual wording included: no closing full stop on some.
#pragma once

namespace texts {

inline constexpr wchar_t kMainWindowTitle[] = L"ビットマップとアイコンを分析します";

// Start-up refusals, in boxes with this empty caption and no owner.
inline constexpr wchar_t kStartRefusalCaption[] = L"";
inline constexpr wchar_t kAlreadyRunning[] = L"重複して起動されています。";
inline constexpr wchar_t kCannotRegisterClass[] = L"登録できません。";

// A window that cannot be created.
inline constexpr wchar_t kCreationErrorCaption[] = L"作成エラー";
inline constexpr wchar_t kCannotCreateMainWindow[] = L"メインウィンドウを作ることができません";
inline constexpr wchar_t kCannotCreateStatusBar[] = L"ステータスバーを作ることができません";
inline constexpr wchar_t kCannotCreateReportArea[] = L"編集ウィンドウを作ることができません";

// The caption over the library's text when the open-file dialog cannot be shown.
inline constexpr wchar_t kDialogFailureCaption[] =
    L"「ファイルを開く」ダイアログを表示することができません。";

} // namespace texts
