// The program's entry: the single-instance guard, the main window class, the main window and
// the message loop.
#include <windows.h>

#include "main_window.h"
#include "program_texts.h"
#include "resource.h"

namespace {

// Starts of the program while any copy runs. Its section is shared by every process that runs
// the program, and nothing ever subtracts from it: only the copy whose own increment yields 1
// goes on. The MSVC form (untested: no MSVC builds here) names the section's attributes to the
// linker.
#ifdef _MSC_VER
#pragma data_seg("shared")
volatile LONG g_start_count = 0;
#pragma data_seg()
#pragma comment(linker, "/SECTION:shared,RWS")
#else
// GCC and clang alike (clang ignores GCC's `shared` attribute): the directive declares the
// section initialised data ("d"), writable ("w") and shared ("s") before the attribute puts the
// counter in it, then returns to the code section, where the compilers' own output goes on.
__asm__(".section shared,\"dws\"\n\t.text");
volatile LONG g_start_count __attribute__((section("shared"))) = 0;
#endif

constexpr wchar_t kMainWindowClass[] = L"MainWndClass";
constexpr int kMainWindowWidth = 647;
constexpr int kMainWindowHeight = 400;

// The increment and the reading of its result are one step, so of copies that start together
// only one goes on.
bool IsFirstRunningCopy() {
    return InterlockedIncrement(&g_start_count) == 1;
}

// The system checks cbSize against its own layout; every compiler must agree with it.
#ifdef _WIN64
static_assert(sizeof(WNDCLASSEXW) == 80, "WNDCLASSEXW as 64-bit Windows lays it out");
#else
static_assert(sizeof(WNDCLASSEXW) == 48, "WNDCLASSEXW as 32-bit Windows lays it out");
#endif

bool RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = MainWindowProc;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_MAIN));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    window_class.lpszMenuName = MAKEINTRESOURCEW(IDR_MAINMENU);
    window_class.lpszClassName = kMainWindowClass;
    window_class.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMALL));
    return RegisterClassExW(&window_class) != 0;
}

HWND CreateMainWindow(HINSTANCE instance) {
    return CreateWindowExW(0, kMainWindowClass, texts::kMainWindowTitle, WS_OVERLAPPEDWINDOW,
                           CW_USEDEFAULT, CW_USEDEFAULT, kMainWindowWidth, kMainWindowHeight,
                           nullptr, nullptr, instance, nullptr);
}

// Runs until WM_QUIT arrives and returns its exit code.
int RunMessageLoop() {
    MSG message = {};
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_mode) {
    if (!IsFirstRunningCopy()) {
        MessageBoxW(nullptr, texts::kAlreadyRunning, texts::kStartRefusalCaption, MB_OK);
        return -1;
    }
    if (!RegisterMainWindowClass(instance)) {
        MessageBoxW(nullptr, texts::kCannotRegisterClass, texts::kStartRefusalCaption, MB_OK);
        return 0;
    }
    HWND main_window = CreateMainWindow(instance);
    if (main_window == nullptr) {
        MessageBoxW(nullptr, texts::kCannotCreateMainWindow, texts::kCreationErrorCaption, MB_OK);
        return 0;
    }
    ShowWindow(main_window, show_mode);
    UpdateWindow(main_window);
    return RunMessageLoop();
}
