// The main window's procedure: its two child controls, their layout and the menu commands.
#include "main_window.h"

#include "program_texts.h"
#include "resource.h"

#include "SubKelmira.h"

#include <commctrl.h>
#include <windowsx.h>

#include <string>

namespace {

constexpr DWORD kStatusBarStyle = WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_BOTTOM;
constexpr DWORD kReportAreaStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                   ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;

// Characters of the file name buffer. The library tells the dialog only kDialogPathCapacity
// (260): the spare room is kept on purpose, so the buffer stays large enough whatever limit the
// library chooses up to this one, and it costs nothing, being the one buffer of the program.
constexpr int kFileNameCapacity = 512;

// Everything the main window keeps; the program has one main window.
struct MainWindowState {
    // Set once in WM_CREATE and only read afterwards.
    struct Controls {
        HINSTANCE instance = nullptr;
        HWND status_bar = nullptr;
        HWND report_area = nullptr;
        // Zero without a status bar, so the report area then takes the whole client area.
        int status_bar_height = 0;
    } controls;

    // The last path the dialog chose, kept for the program's whole run.
    wchar_t file_name[kFileNameCapacity] = {};

    // True while an analysis command runs. The dialog's own message loop still hands a posted
    // command to the disabled window: a second dialog would open over the first, both would
    // write the one file name buffer, and cancelling the first could analyse the second one's
    // file.
    bool analysis_running = false;

    // Set by WM_DESTROY. The dialog's message loop can destroy the main window, and the dialog
    // with it, while a command waits for the dialog: WM_CLOSE from the task bar or another
    // program, or the exit command. The dialog then returns as if cancelled, but the command
    // must not go on: its status bar is gone, and that handle may by then name another window.
    // A flag, not IsWindow, which a reused handle would fool.
    bool destroyed = false;
};

MainWindowState g_state;

int ClientHeight(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    return client.bottom - client.top;
}

// The dialog, then the analysis of the chosen file. A report replaces the report area's whole
// text; a failed analysis beeps and shows its text in the status bar.
void ChooseAndAnalyzeFile(HWND window, kelmira::AnalysisFunction analysis) {
    wchar_t message[kelmira::kMessageCapacity];
    const int dialog_shown = FnGetOpenFileName(window, g_state.file_name, message);
    if (g_state.destroyed) {
        return;
    }
    if (dialog_shown == 0) {
        MessageBoxW(window, message, texts::kDialogFailureCaption, MB_OK);
        return;
    }
    std::wstring report;
    if (analysis(g_state.file_name, report, message) != 0) {
        SetWindowTextW(g_state.controls.report_area, report.c_str());
    } else {
        FnMessageOut(g_state.controls.status_bar, message);
    }
}

// One analysis command at a time: one that arrives while another runs is dropped, not queued.
void AnalyzeFile(HWND window, kelmira::AnalysisFunction analysis) {
    if (g_state.analysis_running) {
        return;
    }
    g_state.analysis_running = true;
    ChooseAndAnalyzeFile(window, analysis);
    g_state.analysis_running = false;
}

void AnalyzeBitmap(HWND window) {
    AnalyzeFile(window, FnAnalBitmap);
}

void AnalyzeIcon(HWND window) {
    AnalyzeFile(window, FnAnalIcon);
}

void Exit(HWND window) {
    DestroyWindow(window);
}

BOOL OnCreate(HWND window, LPCREATESTRUCTW) {
    MainWindowState::Controls& controls = g_state.controls;
    // GWLP_HINSTANCE: the pointer-sized slot, which 64-bit Windows keeps the instance in.
    controls.instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    InitCommonControls();

    controls.status_bar = CreateStatusWindowW(kStatusBarStyle, nullptr, window, IDC_STATUSBAR);
    if (controls.status_bar == nullptr) {
        MessageBoxW(window, texts::kCannotCreateStatusBar, texts::kCreationErrorCaption, MB_OK);
    } else {
        controls.status_bar_height = ClientHeight(controls.status_bar);
    }

    controls.report_area = CreateWindowExW(
        0, L"edit", nullptr, kReportAreaStyle, 0, 0, 0, 0, window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_EDIT)), controls.instance, nullptr);
    if (controls.report_area == nullptr) {
        // No owner, unlike the status bar's box: without its report area the main window can
        // show nothing, so the box stands on its own, in the task bar, until it is answered.
        MessageBoxW(nullptr, texts::kCannotCreateReportArea, texts::kCreationErrorCaption, MB_OK);
    }
    // The window goes on without a missing control.
    return TRUE;
}

void OnSize(HWND window, UINT state, int width, int height) {
    const MainWindowState::Controls& controls = g_state.controls;
    SendMessageW(controls.status_bar, WM_SIZE, state, MAKELPARAM(width, height));
    RECT client = {};
    GetClientRect(window, &client);
    MoveWindow(controls.report_area, 0, 0, client.right - client.left,
               client.bottom - client.top - controls.status_bar_height, TRUE);
}

void OnCommand(HWND window, int id, HWND, UINT) {
    switch (id) {
    case IDM_ANALYZE_BITMAP:
        AnalyzeBitmap(window);
        break;
    case IDM_ANALYZE_ICON:
        AnalyzeIcon(window);
        break;
    case IDM_EXIT:
        Exit(window);
        break;
    default:
        // Notifications of the report area and any other id change nothing.
        break;
    }
}

void OnDestroy(HWND) {
    g_state.destroyed = true;
    PostQuitMessage(0);
}

} // namespace

// The message crackers of windowsx.h read the arguments as wParam and lParam.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        HANDLE_MSG(window, WM_CREATE, OnCreate);
        HANDLE_MSG(window, WM_SIZE, OnSize);
        HANDLE_MSG(window, WM_COMMAND, OnCommand);
        HANDLE_MSG(window, WM_DESTROY, OnDestroy);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
