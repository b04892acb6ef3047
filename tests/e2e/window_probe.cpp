/*
 * Works the program's windows from another process through window messages: it looks up a dialog
 * by owner, class and contents, answers it, and reads control texts back. Commands, clicks and
 * characters are posted, so the caller gets no result from them and has to wait for a visible
 * effect. RunFileCommand shows the full order: post the command, wait for its dialog, answer it,
 * then wait for the command's end. Reads use sent messages, which return only once the control has
 * answered.
 */
#include "window_probe.h"

#include "app_driver.h"

#include <commctrl.h>

namespace e2e {

namespace {

// The system's own class for dialogs. Message boxes and the open-file dialog share it, so only the
// file-name box tells the two apart.
constexpr wchar_t kDialogClass[] = L"#32770";

// The first shown top-level dialog owned by `owner` for which `accept` holds.
template <typename Accept> HWND FindOwnedDialog(HWND owner, Accept accept) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(owner, &process_id);
    return FindTopLevelWindow(process_id, [&](HWND window) {
        return GetWindow(window, GW_OWNER) == owner && WindowClassName(window) == kDialogClass &&
               IsWindowVisible(window) && accept(window);
    });
}

bool HasFileNameBox(HWND dialog) {
    return GetDlgItem(dialog, kFileNameBoxId) != nullptr;
}

HWND FindOpenDialog(HWND owner) {
    return FindOwnedDialog(owner, HasFileNameBox);
}

// Returning FALSE ends the enumeration at the first edit control; `found` carries the address of
// the caller's HWND, which stays untouched when there is none.
BOOL CALLBACK TakeFirstEdit(HWND window, LPARAM found) {
    if (_wcsicmp(WindowClassName(window).c_str(), L"Edit") != 0) {
        return TRUE;
    }
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// A length or count that a control answers with; never negative.
std::size_t Count(LRESULT answer) {
    return static_cast<std::size_t>(answer);
}

} // namespace

void PostCommand(HWND main_window, int command) {
    // Posted, not sent: a command that opens a modal dialog returns only after the dialog closes,
    // so a send would block the very caller that has to answer it.
    PostMessageW(main_window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

HWND WaitForOpenDialog(HWND owner) {
    return WaitFor([&] { return FindOpenDialog(owner); });
}

HWND WaitForOwnedMessageBox(HWND owner) {
    return WaitFor([&] {
        return FindOwnedDialog(owner, [](HWND dialog) { return !HasFileNameBox(dialog); });
    });
}

void OpenPath(HWND dialog, const std::wstring& path) {
    // Sent, so the path is in the box before Open is pressed. The system copies WM_SETTEXT's
    // string into the other process.
    SendMessageW(GetDlgItem(dialog, kFileNameBoxId), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(path.c_str()));
    PressOk(dialog);
}

void CancelDialog(HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
}

bool RunFileCommand(HWND main_window, int command, const std::wstring* path) {
    PostCommand(main_window, command);
    HWND dialog = WaitForOpenDialog(main_window);
    if (dialog == nullptr) {
        return false;
    }
    if (path != nullptr) {
        OpenPath(dialog, *path);
    } else {
        CancelDialog(dialog);
    }
    // The result tells only that a dialog showed and was answered, not that the command succeeded.
    WaitForCommandEnd(main_window);
    return true;
}

HWND FileNameEdit(HWND dialog) {
    HWND box = GetDlgItem(dialog, kFileNameBoxId);
    HWND edit = nullptr;
    // The edit may lie deeper than the box's own children, as in an extended combo box.
    EnumChildWindows(box, TakeFirstEdit, reinterpret_cast<LPARAM>(&edit));
    return edit != nullptr ? edit : box;
}

int CountOpenDialogs(HWND owner) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(owner, &process_id);
    // Neither owner nor visibility is checked here, unlike in FindOwnedDialog, so dialogs still
    // being set up count too.
    int count = 0;
    // Accepts no window, so that every top-level window of the process is looked at.
    FindTopLevelWindow(process_id, [&](HWND window) {
        count += WindowClassName(window) == kDialogClass && HasFileNameBox(window) ? 1 : 0;
        return false;
    });
    return count;
}

bool WaitUntilEarlierPostsAreTaken(HWND edit) {
    // The text must not hold this character beforehand, or the wait would end at once. It stays in
    // the control afterwards.
    constexpr wchar_t kMarker = L'\x2606';
    PostMessageW(edit, WM_CHAR, kMarker, 1);
    return WaitFor([&] { return ControlText(edit).find(kMarker) != std::wstring::npos; });
}

void WaitForCommandEnd(HWND owner) {
    // The dialog must be gone first: while it is open, its own message loop would answer the
    // WM_NULL below in the middle of the command.
    WaitFor([&] { return FindOpenDialog(owner) == nullptr; });
    // A message sent from another thread is handled only when the owner's thread next asks for
    // messages: after the command that it is running has returned.
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_NORMAL, UINT(kTimeout.count()), &answer);
}

std::wstring ControlText(HWND control) {
    // One more than the length, for the terminating null. For "abc" the buffer holds 4 characters,
    // WM_GETTEXT answers 3, and the resize drops the null.
    std::wstring text(Count(SendMessageW(control, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    text.resize(Count(
        SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

void TypeText(HWND control, const std::wstring& text) {
    for (const wchar_t character : text) {
        // The 1 is the repeat count. Nothing here waits for the characters to arrive;
        // WaitUntilEarlierPostsAreTaken does that.
        PostMessageW(control, WM_CHAR, character, 1);
    }
}

std::wstring StatusBarText(HWND status_bar) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(status_bar, &process_id);
    const KernelHandle process(
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_id));
    // The low word is the length in characters; the high word holds the drawing style and must be
    // cut off.
    const std::size_t length = LOWORD(SendMessageW(status_bar, SB_GETTEXTLENGTHW, 0, 0));
    std::wstring text(length + 1, L'\0');
    // The system does not translate pointers in status bar messages, so SB_GETTEXTW needs an
    // address valid in the bar's process. `process` is declared earlier and so outlives this
    // buffer, which is given its handle.
    const support::RemoteBuffer remote(VirtualAllocEx(process.Get(), nullptr,
                                                      text.size() * sizeof(wchar_t),
                                                      MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE),
                                       support::RemoteBufferTraits{process.Get()});
    if (!remote.IsValid()) {
        return L"<no buffer in the program's process>";
    }
    SendMessageW(status_bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(remote.Get()));
    ReadProcessMemory(process.Get(), remote.Get(), text.data(), text.size() * sizeof(wchar_t),
                      nullptr);
    text.resize(length);
    return text;
}

bool IsSimpleMode(HWND status_bar) {
    return SendMessageW(status_bar, SB_ISSIMPLE, 0, 0) != FALSE;
}

std::vector<std::wstring> ComboBoxItems(HWND combo_box) {
    std::vector<std::wstring> items;
    const std::size_t count = Count(SendMessageW(combo_box, CB_GETCOUNT, 0, 0));
    for (std::size_t i = 0; i < count; ++i) {
        std::wstring item(Count(SendMessageW(combo_box, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        item.resize(
            Count(SendMessageW(combo_box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
        items.push_back(item);
    }
    return items;
}

RECT RectInParent(HWND child) {
    RECT rect = {};
    GetWindowRect(child, &rect);
    // With a count of 2 the rectangle is converted as two points, from screen to parent
    // coordinates. With the parent's client origin at 100,80, a window at 100,460 - 740,480
    // becomes 0,380 - 640,400.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool ChildrenLaidOut(HWND main_window, std::string* seen) {
    const auto spell = [](const RECT& rect) {
        return std::to_string(rect.left) + "," + std::to_string(rect.top) + " - " +
               std::to_string(rect.right) + "," + std::to_string(rect.bottom);
    };
    RECT client = {};
    GetClientRect(main_window, &client);
    std::string measured = "client " + spell(client);
    // A missing child leaves this true and shows only in the measured text.
    bool laid_out = true;
    LONG status_height = 0;
    if (HWND status_bar = GetDlgItem(main_window, IDC_STATUSBAR)) {
        RECT status = {};
        GetClientRect(status_bar, &status);
        status_height = status.bottom - status.top;
        const RECT bar = RectInParent(status_bar);
        laid_out = status_height > 0 && bar.bottom == client.bottom &&
                   bar.right - bar.left == client.right;
        measured += ", status bar " + spell(bar) + " of height " + std::to_string(status_height);
    } else {
        measured += ", no status bar";
    }
    if (HWND report_area = GetDlgItem(main_window, IDC_EDIT)) {
        const RECT report = RectInParent(report_area);
        // For a client area of 640 x 400 and a status bar 20 high, the bar must end at 400 and the
        // report area must be 0,0 - 640,380.
        const RECT expected = {0, 0, client.right, client.bottom - status_height};
        laid_out = laid_out && EqualRect(&report, &expected);
        measured += ", report area " + spell(report);
    } else {
        measured += ", no report area";
    }
    if (seen != nullptr) {
        *seen = measured;
    }
    return laid_out;
}

} // namespace e2e
