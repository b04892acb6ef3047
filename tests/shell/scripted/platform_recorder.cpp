#include "platform_recorder.h"

#include "handles.h"
#include "import_patch.h"
#include "noting_thunks.h"
#include "pe_image.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

namespace scripted {
namespace {

constexpr wchar_t kMainWindowClass[] = L"MainWndClass";
constexpr wchar_t kDialogClass[] = L"#32770";
// The start count of an entry when the program has no shared section to read it from.
constexpr std::uint32_t kNoStartCounter = 0xFFFFFFFF;

// The functions whose calls are logged with their arguments.
enum Recorded : std::uint32_t {
    kMessageBox,
    kLoadIcon,
    kLoadCursor,
    kRegisterClass,
    kCreateWindow,
    kShowWindow,
    kUpdateWindow,
    kGetMessage,
    kTranslateMessage,
    kDispatchMessage,
    kGetWindowLong,
    kGetWindowLongPtr,
    kInitCommonControls,
    kCreateStatusWindow,
    kGetClientRect,
    kSendMessage,
    kMoveWindow,
    kSetWindowText,
    kDestroyWindow,
    kPostQuitMessage,
    kDefWindowProc,
    kRecordedCount,
};

// The functions themselves, at the addresses that the program's slots held.
struct RealFunctions {
    decltype(&MessageBoxW) message_box = nullptr;
    decltype(&LoadIconW) load_icon = nullptr;
    decltype(&LoadCursorW) load_cursor = nullptr;
    decltype(&RegisterClassExW) register_class = nullptr;
    decltype(&CreateWindowExW) create_window = nullptr;
    decltype(&ShowWindow) show_window = nullptr;
    decltype(&UpdateWindow) update_window = nullptr;
    decltype(&GetMessageW) get_message = nullptr;
    decltype(&TranslateMessage) translate_message = nullptr;
    decltype(&DispatchMessageW) dispatch_message = nullptr;
    decltype(&GetWindowLongW) get_window_long = nullptr;
    // On x86 the headers make GetWindowLongPtrW a name of GetWindowLongW, which is of that type.
    decltype(&GetWindowLongPtrW) get_window_long_ptr = nullptr;
    decltype(&InitCommonControls) init_common_controls = nullptr;
    decltype(&CreateStatusWindowW) create_status_window = nullptr;
    decltype(&GetClientRect) get_client_rect = nullptr;
    decltype(&SendMessageW) send_message = nullptr;
    decltype(&MoveWindow) move_window = nullptr;
    decltype(&SetWindowTextW) set_window_text = nullptr;
    decltype(&DestroyWindow) destroy_window = nullptr;
    decltype(&PostQuitMessage) post_quit_message = nullptr;
    decltype(&DefWindowProcW) def_window_proc = nullptr;
};
RealFunctions g_real;

// What the log needs, set up once by StartRecording. The slots are put back before the thunks
// that they point at go (members go in the reverse order of their declaration).
struct Recorder {
    Block* block = nullptr;
    DWORD thread = 0;
    const volatile LONG* start_counter = nullptr;
    // Where each recorded function stands in the log's table of imports.
    std::uint32_t import_of[kRecordedCount] = {};
    // Recorded calls of the program's thread that have begun and not yet returned.
    std::uint32_t depth = 0;
    HWND main_window = nullptr;
    bool hooks_set = false;
    support::WindowsHook dialog_counter;
    support::WindowsHook message_watcher;
    std::unique_ptr<support::NotingThunks> thunks;
    std::vector<std::unique_ptr<support::ImportPatch>> patches;
};
Recorder g_recorder;

// The log, for a call on the program's first thread; calls of other threads are not logged.
PlatformLog* Log() {
    Block* block = g_recorder.block;
    return block != nullptr && GetCurrentThreadId() == g_recorder.thread ? &block->platform
                                                                         : nullptr;
}

// An entry's text: empty where the argument is none or an integer resource.
void CopyEntryText(wchar_t (&to)[kEntryTextCapacity], const wchar_t* text) {
    if (text != nullptr && !IS_INTRESOURCE(text)) {
        CopyText(to, text);
    }
}

// Takes an entry into the log, complete but for what its call leaves; nullptr once the log is
// full. Nothing here changes the thread's last-error code.
Entry* Append(PlatformLog& log, EntryKind kind, std::uint32_t import,
              std::initializer_list<std::uint64_t> arguments, const wchar_t* first_text = nullptr,
              const wchar_t* second_text = nullptr) {
    const std::uint32_t index = log.entry_count.load();
    Entry* entry = nullptr;
    if (index < kMaxEntries) {
        entry = &log.entries[index];
        *entry = Entry{};
        entry->kind = kind;
        entry->import = import;
        const volatile LONG* counter = g_recorder.start_counter;
        entry->start_count =
            counter != nullptr ? static_cast<std::uint32_t>(*counter) : kNoStartCounter;
        entry->depth = g_recorder.depth;
        std::copy(arguments.begin(), arguments.end(), entry->arguments);
        CopyEntryText(entry->texts[0], first_text);
        CopyEntryText(entry->texts[1], second_text);
    }
    log.entry_count.store(index + 1);
    return entry;
}

// The thunks' note: a call of an import that no stand-in of its own type records.
void WINAPI NoteCall(std::uint32_t import) {
    if (PlatformLog* log = Log()) {
        Append(*log, kImportCall, import, {});
    }
}

LRESULT CALLBACK CountDialogs(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND && g_recorder.block != nullptr) {
        wchar_t name[16] = {};
        GetClassNameW(reinterpret_cast<HWND>(wparam), name, int(std::size(name)));
        if (std::wcscmp(name, kDialogClass) == 0) {
            ++g_recorder.block->dialogs_created;
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

bool IsMainWindow(HWND window) {
    if (g_recorder.main_window == nullptr) {
        wchar_t name[16] = {};
        GetClassNameW(window, name, int(std::size(name)));
        if (std::wcscmp(name, kMainWindowClass) == 0) {
            g_recorder.main_window = window;
        }
    }
    return window == g_recorder.main_window;
}

// The messages that the system sends the main window, just before its procedure takes them.
// (Posted messages reach it through DispatchMessageW, which is recorded.)
LRESULT CALLBACK NoteSentMessage(int code, WPARAM wparam, LPARAM lparam) {
    const auto& sent = *reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && IsMainWindow(sent.hwnd)) {
        if (PlatformLog* log = Log()) {
            Append(*log, kSentMessage, 0,
                   {LogValue(sent.hwnd), LogValue(sent.message), LogValue(sent.wParam),
                    LogValue(sent.lParam)});
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Set on the program's thread at its first recorded call, once the loader has let go of its
// lock: hooks belong to the windowing system, which DllMain must leave alone.
void SetHooksOnce() {
    if (g_recorder.hooks_set) {
        return;
    }
    g_recorder.hooks_set = true;
    const DWORD thread = GetCurrentThreadId();
    g_recorder.dialog_counter =
        support::WindowsHook(SetWindowsHookExW(WH_CBT, CountDialogs, nullptr, thread));
    g_recorder.message_watcher =
        support::WindowsHook(SetWindowsHookExW(WH_CALLWNDPROC, NoteSentMessage, nullptr, thread));
}

// One call of a recorded function, logged when it begins; what it leaves is written in as it
// returns.
class Recording {
  public:
    Recording(Recorded function, std::initializer_list<std::uint64_t> arguments,
              const wchar_t* first_text = nullptr, const wchar_t* second_text = nullptr) {
        PlatformLog* log = Log();
        if (log == nullptr) {
            return;
        }
        SetHooksOnce();
        entry_ = Append(*log, kImportCall, g_recorder.import_of[function], arguments, first_text,
                        second_text);
        nested_ = true;
        ++g_recorder.depth;
    }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    ~Recording() {
        if (nested_) {
            --g_recorder.depth;
        }
    }

    template <typename Result> Result Returns(Result result) {
        if (entry_ != nullptr) {
            entry_->result = LogValue(result);
        }
        return result;
    }
    void Leaves(std::size_t argument, std::uint64_t value) {
        if (entry_ != nullptr) {
            entry_->arguments[argument] = value;
        }
    }
    void LeavesMessage(const MSG* message) {
        if (message == nullptr) {
            return;
        }
        Leaves(4, LogValue(message->hwnd));
        Leaves(5, LogValue(message->message));
        Leaves(6, LogValue(message->wParam));
        Leaves(7, LogValue(message->lParam));
    }

  private:
    Entry* entry_ = nullptr;
    bool nested_ = false;
};

bool Scripted(std::uint32_t behaviour) {
    return g_recorder.block != nullptr &&
           (g_recorder.block->platform_script.behaviours & behaviour) != 0;
}

bool CreationFails(LPCWSTR window_class) {
    if (g_recorder.block == nullptr || window_class == nullptr || IS_INTRESOURCE(window_class)) {
        return false;
    }
    const wchar_t* failing = g_recorder.block->platform_script.failing_window_class;
    return failing[0] != L'\0' && lstrcmpiW(window_class, failing) == 0;
}

// ---- The stand-ins. Each logs its call, then calls the function itself or answers as scripted.

int WINAPI RecordMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    Recording call(kMessageBox,
                   {LogValue(owner), LogValue(text), LogValue(caption), LogValue(type)}, text,
                   caption);
    if (Scripted(kBoxesAnsweredUnseen)) {
        return call.Returns(IDOK);
    }
    return call.Returns(g_real.message_box(owner, text, caption, type));
}
static_assert(std::is_same_v<decltype(&RecordMessageBoxW), decltype(&MessageBoxW)>);

HICON WINAPI RecordLoadIconW(HINSTANCE instance, LPCWSTR name) {
    Recording call(kLoadIcon, {LogValue(instance), LogValue(name)});
    return call.Returns(g_real.load_icon(instance, name));
}
static_assert(std::is_same_v<decltype(&RecordLoadIconW), decltype(&LoadIconW)>);

HCURSOR WINAPI RecordLoadCursorW(HINSTANCE instance, LPCWSTR name) {
    Recording call(kLoadCursor, {LogValue(instance), LogValue(name)});
    return call.Returns(g_real.load_cursor(instance, name));
}
static_assert(std::is_same_v<decltype(&RecordLoadCursorW), decltype(&LoadCursorW)>);

ATOM WINAPI RecordRegisterClassExW(const WNDCLASSEXW* record) {
    if (record == nullptr) {
        Recording call(kRegisterClass, {});
        return call.Returns(g_real.register_class(record));
    }
    Recording call(kRegisterClass,
                   {LogValue(record->cbSize), LogValue(record->style),
                    LogValue(record->lpfnWndProc), LogValue(record->cbClsExtra),
                    LogValue(record->cbWndExtra), LogValue(record->hInstance),
                    LogValue(record->hIcon), LogValue(record->hCursor),
                    LogValue(record->hbrBackground), LogValue(record->lpszMenuName),
                    LogValue(record->lpszClassName), LogValue(record->hIconSm)},
                   record->lpszClassName);
    if (Scripted(kClassRegistrationFails)) {
        return call.Returns(ATOM{0});
    }
    return call.Returns(g_real.register_class(record));
}
static_assert(std::is_same_v<decltype(&RecordRegisterClassExW), decltype(&RegisterClassExW)>);

HWND WINAPI RecordCreateWindowExW(DWORD extended_style, LPCWSTR window_class, LPCWSTR title,
                                  DWORD style, int x, int y, int width, int height, HWND parent,
                                  HMENU menu, HINSTANCE instance, LPVOID parameter) {
    Recording call(kCreateWindow,
                   {LogValue(extended_style), LogValue(window_class), LogValue(title),
                    LogValue(style), LogValue(x), LogValue(y), LogValue(width), LogValue(height),
                    LogValue(parent), LogValue(menu), LogValue(instance), LogValue(parameter)},
                   window_class, title);
    if (CreationFails(window_class)) {
        return call.Returns(HWND{nullptr});
    }
    return call.Returns(g_real.create_window(extended_style, window_class, title, style, x, y,
                                             width, height, parent, menu, instance, parameter));
}
static_assert(std::is_same_v<decltype(&RecordCreateWindowExW), decltype(&CreateWindowExW)>);

BOOL WINAPI RecordShowWindow(HWND window, int mode) {
    Recording call(kShowWindow, {LogValue(window), LogValue(mode)});
    return call.Returns(g_real.show_window(window, mode));
}
static_assert(std::is_same_v<decltype(&RecordShowWindow), decltype(&ShowWindow)>);

BOOL WINAPI RecordUpdateWindow(HWND window) {
    Recording call(kUpdateWindow, {LogValue(window)});
    return call.Returns(g_real.update_window(window));
}
static_assert(std::is_same_v<decltype(&RecordUpdateWindow), decltype(&UpdateWindow)>);

BOOL WINAPI RecordGetMessageW(LPMSG message, HWND window, UINT first, UINT last) {
    Recording call(kGetMessage,
                   {LogValue(message), LogValue(window), LogValue(first), LogValue(last)});
    const BOOL result = g_real.get_message(message, window, first, last);
    call.LeavesMessage(message);
    return call.Returns(result);
}
static_assert(std::is_same_v<decltype(&RecordGetMessageW), decltype(&GetMessageW)>);

BOOL WINAPI RecordTranslateMessage(const MSG* message) {
    Recording call(kTranslateMessage, {LogValue(message)});
    call.LeavesMessage(message);
    return call.Returns(g_real.translate_message(message));
}
static_assert(std::is_same_v<decltype(&RecordTranslateMessage), decltype(&TranslateMessage)>);

LRESULT WINAPI RecordDispatchMessageW(const MSG* message) {
    Recording call(kDispatchMessage, {LogValue(message)});
    call.LeavesMessage(message);
    return call.Returns(g_real.dispatch_message(message));
}
static_assert(std::is_same_v<decltype(&RecordDispatchMessageW), decltype(&DispatchMessageW)>);

LONG WINAPI RecordGetWindowLongW(HWND window, int index) {
    Recording call(kGetWindowLong, {LogValue(window), LogValue(index)});
    return call.Returns(g_real.get_window_long(window, index));
}
static_assert(std::is_same_v<decltype(&RecordGetWindowLongW), decltype(&GetWindowLongW)>);

LONG_PTR WINAPI RecordGetWindowLongPtrW(HWND window, int index) {
    Recording call(kGetWindowLongPtr, {LogValue(window), LogValue(index)});
    return call.Returns(g_real.get_window_long_ptr(window, index));
}
static_assert(std::is_same_v<decltype(&RecordGetWindowLongPtrW), decltype(&GetWindowLongPtrW)>);

void WINAPI RecordInitCommonControls() {
    Recording call(kInitCommonControls, {});
    g_real.init_common_controls();
}
static_assert(std::is_same_v<decltype(&RecordInitCommonControls), decltype(&InitCommonControls)>);

HWND WINAPI RecordCreateStatusWindowW(LONG style, LPCWSTR text, HWND parent, UINT id) {
    Recording call(kCreateStatusWindow,
                   {LogValue(style), LogValue(text), LogValue(parent), LogValue(id)}, text);
    if (Scripted(kStatusBarFails)) {
        return call.Returns(HWND{nullptr});
    }
    return call.Returns(g_real.create_status_window(style, text, parent, id));
}
static_assert(std::is_same_v<decltype(&RecordCreateStatusWindowW), decltype(&CreateStatusWindowW)>);

BOOL WINAPI RecordGetClientRect(HWND window, LPRECT rectangle) {
    Recording call(kGetClientRect, {LogValue(window), LogValue(rectangle)});
    const BOOL result = g_real.get_client_rect(window, rectangle);
    if (rectangle != nullptr) {
        call.Leaves(2, LogValue(rectangle->left));
        call.Leaves(3, LogValue(rectangle->top));
        call.Leaves(4, LogValue(rectangle->right));
        call.Leaves(5, LogValue(rectangle->bottom));
    }
    return call.Returns(result);
}
static_assert(std::is_same_v<decltype(&RecordGetClientRect), decltype(&GetClientRect)>);

LRESULT WINAPI RecordSendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Recording call(kSendMessage,
                   {LogValue(window), LogValue(message), LogValue(wparam), LogValue(lparam)});
    return call.Returns(g_real.send_message(window, message, wparam, lparam));
}
static_assert(std::is_same_v<decltype(&RecordSendMessageW), decltype(&SendMessageW)>);

BOOL WINAPI RecordMoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    Recording call(kMoveWindow, {LogValue(window), LogValue(x), LogValue(y), LogValue(width),
                                 LogValue(height), LogValue(repaint)});
    return call.Returns(g_real.move_window(window, x, y, width, height, repaint));
}
static_assert(std::is_same_v<decltype(&RecordMoveWindow), decltype(&MoveWindow)>);

BOOL WINAPI RecordSetWindowTextW(HWND window, LPCWSTR text) {
    Recording call(kSetWindowText, {LogValue(window), LogValue(text)}, text);
    return call.Returns(g_real.set_window_text(window, text));
}
static_assert(std::is_same_v<decltype(&RecordSetWindowTextW), decltype(&SetWindowTextW)>);

BOOL WINAPI RecordDestroyWindow(HWND window) {
    Recording call(kDestroyWindow, {LogValue(window)});
    return call.Returns(g_real.destroy_window(window));
}
static_assert(std::is_same_v<decltype(&RecordDestroyWindow), decltype(&DestroyWindow)>);

void WINAPI RecordPostQuitMessage(int code) {
    Recording call(kPostQuitMessage, {LogValue(code)});
    g_real.post_quit_message(code);
}
static_assert(std::is_same_v<decltype(&RecordPostQuitMessage), decltype(&PostQuitMessage)>);

LRESULT WINAPI RecordDefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Recording call(kDefWindowProc,
                   {LogValue(window), LogValue(message), LogValue(wparam), LogValue(lparam)});
    return call.Returns(g_real.def_window_proc(window, message, wparam, lparam));
}
static_assert(std::is_same_v<decltype(&RecordDefWindowProcW), decltype(&DefWindowProcW)>);

// ---- Putting them in place

// Puts `stand_in` into the program's slot for `imported` when it is the import of `name`;
// `real` gets the address that the slot held. The stand-in and the function are of one type.
template <typename Function>
bool PutInPlace(HMODULE program, const pe::ImportedFunction& imported, std::uint32_t import,
                Recorded recorded, const char* name, Function stand_in, Function& real) {
    if (imported.name != name) {
        return false;
    }
    auto patch = std::make_unique<support::ImportPatch>(program, imported.slot,
                                                        reinterpret_cast<ULONG_PTR>(stand_in));
    real = reinterpret_cast<Function>(patch->Original());
    g_recorder.import_of[recorded] = import;
    g_recorder.patches.push_back(std::move(patch));
    return true;
}

bool PutRecordingStandIn(HMODULE program, const pe::ImportedFunction& imported,
                         std::uint32_t import) {
    const auto put = [&](Recorded recorded, const char* name, auto stand_in, auto& real) {
        return PutInPlace(program, imported, import, recorded, name, stand_in, real);
    };
    return put(kMessageBox, "MessageBoxW", &RecordMessageBoxW, g_real.message_box) ||
           put(kLoadIcon, "LoadIconW", &RecordLoadIconW, g_real.load_icon) ||
           put(kLoadCursor, "LoadCursorW", &RecordLoadCursorW, g_real.load_cursor) ||
           put(kRegisterClass, "RegisterClassExW", &RecordRegisterClassExW,
               g_real.register_class) ||
           put(kCreateWindow, "CreateWindowExW", &RecordCreateWindowExW, g_real.create_window) ||
           put(kShowWindow, "ShowWindow", &RecordShowWindow, g_real.show_window) ||
           put(kUpdateWindow, "UpdateWindow", &RecordUpdateWindow, g_real.update_window) ||
           put(kGetMessage, "GetMessageW", &RecordGetMessageW, g_real.get_message) ||
           put(kTranslateMessage, "TranslateMessage", &RecordTranslateMessage,
               g_real.translate_message) ||
           put(kDispatchMessage, "DispatchMessageW", &RecordDispatchMessageW,
               g_real.dispatch_message) ||
           put(kGetWindowLong, "GetWindowLongW", &RecordGetWindowLongW, g_real.get_window_long) ||
           put(kGetWindowLongPtr, "GetWindowLongPtrW", &RecordGetWindowLongPtrW,
               g_real.get_window_long_ptr) ||
           put(kInitCommonControls, "InitCommonControls", &RecordInitCommonControls,
               g_real.init_common_controls) ||
           put(kCreateStatusWindow, "CreateStatusWindowW", &RecordCreateStatusWindowW,
               g_real.create_status_window) ||
           put(kGetClientRect, "GetClientRect", &RecordGetClientRect, g_real.get_client_rect) ||
           put(kSendMessage, "SendMessageW", &RecordSendMessageW, g_real.send_message) ||
           put(kMoveWindow, "MoveWindow", &RecordMoveWindow, g_real.move_window) ||
           put(kSetWindowText, "SetWindowTextW", &RecordSetWindowTextW, g_real.set_window_text) ||
           put(kDestroyWindow, "DestroyWindow", &RecordDestroyWindow, g_real.destroy_window) ||
           put(kPostQuitMessage, "PostQuitMessage", &RecordPostQuitMessage,
               g_real.post_quit_message) ||
           put(kDefWindowProc, "DefWindowProcW", &RecordDefWindowProcW, g_real.def_window_proc);
}

// An import of data (a variable that a DLL exports) rather than of a function: its slot holds
// an address in memory that cannot run.
bool IsData(ULONG_PTR address) {
    MEMORY_BASIC_INFORMATION region = {};
    if (VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof(region)) == 0) {
        return true;
    }
    constexpr DWORD kRunnable =
        PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return (region.Protect & kRunnable) == 0;
}

Handling StandIn(HMODULE program, const pe::ImportedFunction& imported, std::uint32_t import) {
    const ULONG_PTR function =
        *reinterpret_cast<const ULONG_PTR*>(reinterpret_cast<const BYTE*>(program) + imported.slot);
    if (IsData(function)) {
        return kData;
    }
    if (PutRecordingStandIn(program, imported, import)) {
        return kRecorded;
    }
    const ULONG_PTR thunk = g_recorder.thunks->Add(import, function);
    if (thunk == 0) {
        return kNotReached;
    }
    g_recorder.patches.push_back(
        std::make_unique<support::ImportPatch>(program, imported.slot, thunk));
    return kNoted;
}

void CopyName(char (&to)[kImportNameCapacity], const std::string& name) {
    const std::size_t kept =
        name.size() < kImportNameCapacity ? name.size() : kImportNameCapacity - 1;
    std::memcpy(to, name.data(), kept);
    to[kept] = '\0';
}

} // namespace

void StartRecording(Block& block) {
    HMODULE program = GetModuleHandleW(nullptr);
    PlatformLog& log = block.platform;
    log.program_module = LogValue(program);
    log.thread = GetCurrentThreadId();
    g_recorder.thread = log.thread;
    try {
        const pe::Image image = pe::ReadModule(program);
        for (const pe::Section& section : image.sections) {
            if (section.name == "shared") {
                g_recorder.start_counter = reinterpret_cast<const volatile LONG*>(
                    reinterpret_cast<const BYTE*>(program) + section.header.VirtualAddress);
            }
        }
        g_recorder.thunks = std::make_unique<support::NotingThunks>(NoteCall, kMaxImports);
        std::uint32_t import = 0;
        for (const pe::ImportedDll& dll : image.imports) {
            for (const pe::ImportedFunction& function : dll.functions) {
                if (import < kMaxImports) {
                    Import& entry = log.imports[import];
                    CopyName(entry.dll, dll.name);
                    CopyName(entry.function, function.name);
                    entry.handling = StandIn(program, function, import);
                }
                ++import;
            }
        }
        log.import_count = import;
    } catch (...) {
        // An image that cannot be read is left as it is; the test finds nothing in place.
        return;
    }
    g_recorder.block = &block;
    log.in_place = 1;
}

void StopRecording() {
    g_recorder.block = nullptr;
    g_recorder.patches.clear();
}

} // namespace scripted
