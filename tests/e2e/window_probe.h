// Reads and drives the running program's main window from the test's own process: its menu
// commands, its report area and status bar, and the open-file dialog that it opens. Only public
// calls that work across processes; every wait polls until a generous time-out.
#pragma once

#include "resource.h"

#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

// Controls of the open-file dialog.
constexpr int kFileNameBoxId = 0x47C;
constexpr int kFileTypeListId = 0x470;

// Chooses a menu command, as the menu does: the command is posted and handled later.
void PostCommand(HWND main_window, int command);

// The top-level open-file dialog owned by `owner`, once it is shown; nullptr after the time-out.
HWND WaitForOpenDialog(HWND owner);
// A message box (a dialog without a file-name box) owned by `owner`, once it is shown.
HWND WaitForOwnedMessageBox(HWND owner);
// Types `path` into the dialog's file-name box and presses Open.
void OpenPath(HWND dialog, const std::wstring& path);
// Presses Cancel.
void CancelDialog(HWND dialog);
// Chooses `command`, answers its open-file dialog with `path`, or cancels it when `path` is
// null, and returns once the command has run to its end; false when no dialog showed.
bool RunFileCommand(HWND main_window, int command, const std::wstring* path);
// The edit control inside the dialog's file-name box, or the box itself when it has none.
HWND FileNameEdit(HWND dialog);
// The open-file dialogs of `owner`'s process, shown or not yet shown.
int CountOpenDialogs(HWND owner);
// Posts a character to `edit`, an edit control, and waits until the control shows it: the
// control's thread takes posted messages in order, so every message posted to that thread
// before has been taken from its queue by then. False after the time-out.
bool WaitUntilEarlierPostsAreTaken(HWND edit);
// Returns once `owner`'s thread has finished the message it was handling when its open-file
// dialog closed: the command that opened the dialog has run to its end.
void WaitForCommandEnd(HWND owner);

// A control's whole text, asked of it with WM_GETTEXT (the system keeps no copy of an edit
// control's text for other processes).
std::wstring ControlText(HWND control);
// Types `text` into a control, one character message at a time, as the keyboard would.
void TypeText(HWND control, const std::wstring& text);

// The text of a status bar's first part, or of its simple part in simple mode, read through a
// buffer in the status bar's own process.
std::wstring StatusBarText(HWND status_bar);
bool IsSimpleMode(HWND status_bar);

// The entries of a combo box, in order.
std::vector<std::wstring> ComboBoxItems(HWND combo_box);

// A window's rectangle in the client coordinates of its parent.
RECT RectInParent(HWND child);

// Whether the main window's children lie as its procedure lays them out: the status bar, where
// there is one, along the bottom edge over the whole client width; the report area, where there
// is one, from 0, 0 over the whole client width and the client height less the status bar's
// (all of it without a status bar). `seen` gets what was measured, for a test's output.
bool ChildrenLaidOut(HWND main_window, std::string* seen);

} // namespace e2e
