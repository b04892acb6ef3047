// FnGetOpenFileName and FnMessageOut: the open-file dialog and the status-bar message.
#include "SubKelmira.h"

#include "text/message_writer.h"
#include "text/library_texts.h"

#include <commctrl.h>
#include <commdlg.h>

namespace kelmira {
namespace {

// The dialog checks lStructSize against its own layout; every compiler must agree with it.
#ifdef _WIN64
static_assert(sizeof(OPENFILENAMEW) == 152, "OPENFILENAMEW as 64-bit Windows lays it out");
#else
static_assert(sizeof(OPENFILENAMEW) == 88, "OPENFILENAMEW as 32-bit Windows lays it out");
#endif

// The simple-mode part (SB_SIMPLEID) drawn without the sunken border.
constexpr WPARAM kSimplePartWithoutBorder = SB_SIMPLEID | SBT_NOBORDERS;

int ChooseFile(HWND owner, wchar_t* path, wchar_t* message) {
    SetLastError(0);
    path[0] = L'\0';

    OPENFILENAMEW dialog = {};
    // The size of the structure as this build lays it out: the dialog refuses any other.
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = library_texts::kFileTypes;
    // The first pair, text files (see kFileTypes).
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    // MAX_PATH, although the program's buffer holds more: the loader opens plain paths, which
    // the system limits to MAX_PATH, so a longer path makes the dialog fail here rather than
    // pass on a name that could not be opened.
    dialog.nMaxFile = kDialogPathCapacity;
    dialog.lpstrTitle = library_texts::kDialogTitle;
    dialog.Flags = OFN_FILEMUSTEXIST;

    // A dismissed dialog leaves no extended error and the empty path, and counts as success on
    // purpose: the caller goes on to the analysis as for any path, and the analysis's extension
    // check then tells the user in the status bar that no picture was chosen. Only a dialog that
    // could not be shown is a failure.
    if (GetOpenFileNameW(&dialog) != 0 || CommDlgExtendedError() == 0) {
        WriteMessage(message, library_texts::kSuccess);
        return 1;
    }
    WriteMessage(message, library_texts::kDialogFailure);
    return 0;
}

int ShowStatusText(HWND status_bar, const wchar_t* text) {
    MessageBeep(MB_OK);
    // The simple-mode text is drawn only while the bar is in simple mode.
    SendMessageW(status_bar, SB_SIMPLE, TRUE, 0);
    return static_cast<int>(SendMessageW(status_bar, SB_SETTEXTW, kSimplePartWithoutBorder,
                                         reinterpret_cast<LPARAM>(text)));
}

} // namespace
} // namespace kelmira

extern "C" int FnGetOpenFileName(HWND owner, wchar_t* path, wchar_t* message) {
    try {
        return kelmira::ChooseFile(owner, path, message);
    } catch (...) {
        // No exception may leave an export.
        kelmira::WriteMessage(message, kelmira::library_texts::kDialogFailure);
        return 0;
    }
}

extern "C" int FnMessageOut(HWND status_bar, const wchar_t* text) {
    try {
        return kelmira::ShowStatusText(status_bar, text);
    } catch (...) {
        return 0;
    }
}
