#include "platform_recorder.h"

#include "handles.h"
#include "noting_thunks.h"
#include "pe_image.h"
#include "stand_ins.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <iterator>
#include <memory>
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
    std::unique_ptr<support::StandIns> stand_ins;
};
Recorder g_recorder;

// The log, once the stand-ins are in place. They see the calls of the program's first thread
// only: other threads' calls go straight to the functions, unlogged.
PlatformLog* Log() {
    Block* block = g_recorder.block;
    return block != nullptr ? &block->platform : nullptr;
}

// An entry's text: empty where the argument is none or an integer resource.
void CopyEntryText(wchar_t (&to)[kEntryTextCapacity], const wchar_t* text) {
    // An integer resource is a small number in a pointer's place, such as 101 from
    // MAKEINTRESOURCE, and reading it as text would fault. The entry was zeroed beforehand, so
    // leaving the field alone leaves it empty.
    if (text != nullptr && !IS_INTRESOURCE(text)) {
        CopyText(to, text);
    }
}

// Takes an entry into the log, complete but for what its call leaves; nullptr once the log is
// full. Nothing here changes the thread's last-error code.
Entry* Append(PlatformLog& log, EntryKind kind, std::uint32_t import,
              std::initializer_list<std::uint64_t> arguments, const wchar_t* first_text = nullptr,
              const wchar_t* second_text = nullptr) {
    // One thread writes the log, so a load here and a store below do for the increment. The count
    // goes on past the room: with 4096 entries kept, the next call gets index 4096, no entry, and
    // a count of 4097.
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
        // Read before Recording raises it, so the call itself is not counted: a DispatchMessageW
        // made by the entry point logs 0, and a DefWindowProcW that the window procedure calls
        // from within it logs 1.
        entry->depth = g_recorder.depth;
        // The copy checks no bound: a list may hold at most kMaxArguments (12) numbers, and class
        // registration and window creation use all twelve.
        std::copy(arguments.begin(), arguments.end(), entry->arguments);
        CopyEntryText(entry->texts[0], first_text);
        CopyEntryText(entry->texts[1], second_text);
    }
    log.entry_count.store(index + 1);
    return entry;
}

// The thunks' note: a call of an import that no stand-in of its own type records.
void WINAPI NoteCall(std::uint32_t import) {
    // The number goes into the entry as it is, so a thunk's number must be the import's index in
    // log.imports. The depth is not raised, so calls made from inside a noted function stand at
    // its own depth, and its result stays 0.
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
    // The answer of the next hook is handed back because a nonzero one at HCBT_CREATEWND would
    // stop the window from being created.
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

bool IsMainWindow(HWND window) {
    // The main window is known by class until its handle is. Its first messages, WM_NCCREATE and
    // WM_CREATE among them, arrive inside CreateWindowExW, before that call can give out the
    // handle. The first match is kept, so a second window of the class would not count.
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
            // The import number 0 is a filler here, though it is also a valid index, so a reader
            // must look at the kind first. The depth is not raised: the calls that the procedure
            // makes for this message carry the same depth as this entry, which CallsFor relies on.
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
        // Without a log the object stays inert: entry_ is null and nested_ false, so the other
        // members do nothing but hand the result on.
        if (log == nullptr) {
            return;
        }
        // The last-error code stays as the program set it: the function may leave it so.
        const support::LastErrorKept kept;
        // Done before the real function runs, so that even the first recorded call has its sent
        // messages logged beneath it.
        SetHooksOnce();
        entry_ = Append(*log, kImportCall, g_recorder.import_of[function], arguments, first_text,
                        second_text);
        // Kept apart from entry_, because a full log gives no entry while the call still nests.
        // The destructor also needs it when the log is switched off during a call, so that every
        // raise of the depth has its fall.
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
        // Slots 4 to 7 stay clear of GetMessageW's own four arguments at 0 to 3. TranslateMessage
        // and DispatchMessageW fill only 0, so for them 1 to 3 stay 0.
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
    // lstrcmpiW ignores case, as window class names do: a script of "mainwndclass" also stops
    // "MainWndClass".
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

HICON WINAPI RecordLoadIconW(HINSTANCE instance, LPCWSTR name) {
    Recording call(kLoadIcon, {LogValue(instance), LogValue(name)});
    return call.Returns(g_real.load_icon(instance, name));
}

HCURSOR WINAPI RecordLoadCursorW(HINSTANCE instance, LPCWSTR name) {
    Recording call(kLoadCursor, {LogValue(instance), LogValue(name)});
    return call.Returns(g_real.load_cursor(instance, name));
}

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
    // Tested after the record is logged, so the test can check the fields of a class whose
    // registration it made fail.
    if (Scripted(kClassRegistrationFails)) {
        return call.Returns(ATOM{0});
    }
    return call.Returns(g_real.register_class(record));
}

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
    // Creation sends WM_NCCREATE, WM_CREATE and others before it returns, so for the main window
    // their entries follow this one, one level deeper, while this entry's result is still 0.
    return call.Returns(g_real.create_window(extended_style, window_class, title, style, x, y,
                                             width, height, parent, menu, instance, parameter));
}

BOOL WINAPI RecordShowWindow(HWND window, int mode) {
    Recording call(kShowWindow, {LogValue(window), LogValue(mode)});
    return call.Returns(g_real.show_window(window, mode));
}

BOOL WINAPI RecordUpdateWindow(HWND window) {
    Recording call(kUpdateWindow, {LogValue(window)});
    return call.Returns(g_real.update_window(window));
}

BOOL WINAPI RecordGetMessageW(LPMSG message, HWND window, UINT first, UINT last) {
    Recording call(kGetMessage,
                   {LogValue(message), LogValue(window), LogValue(first), LogValue(last)});
    // The wait happens in here, and messages sent to the main window meanwhile are logged one
    // level deeper. The answer can be -1, which LogValue widens without sign, so it is kept as
    // 0xFFFFFFFF.
    const BOOL result = g_real.get_message(message, window, first, last);
    call.LeavesMessage(message);
    return call.Returns(result);
}

BOOL WINAPI RecordTranslateMessage(const MSG* message) {
    Recording call(kTranslateMessage, {LogValue(message)});
    call.LeavesMessage(message);
    return call.Returns(g_real.translate_message(message));
}

LRESULT WINAPI RecordDispatchMessageW(const MSG* message) {
    Recording call(kDispatchMessage, {LogValue(message)});
    // Noted before dispatching: the window procedure may run a message loop of its own or
    // otherwise change the record before the call returns.
    call.LeavesMessage(message);
    return call.Returns(g_real.dispatch_message(message));
}

LONG WINAPI RecordGetWindowLongW(HWND window, int index) {
    Recording call(kGetWindowLong, {LogValue(window), LogValue(index)});
    return call.Returns(g_real.get_window_long(window, index));
}

LONG_PTR WINAPI RecordGetWindowLongPtrW(HWND window, int index) {
    Recording call(kGetWindowLongPtr, {LogValue(window), LogValue(index)});
    return call.Returns(g_real.get_window_long_ptr(window, index));
}

void WINAPI RecordInitCommonControls() {
    Recording call(kInitCommonControls, {});
    g_real.init_common_controls();
}

HWND WINAPI RecordCreateStatusWindowW(LONG style, LPCWSTR text, HWND parent, UINT id) {
    Recording call(kCreateStatusWindow,
                   {LogValue(style), LogValue(text), LogValue(parent), LogValue(id)}, text);
    if (Scripted(kStatusBarFails)) {
        return call.Returns(HWND{nullptr});
    }
    return call.Returns(g_real.create_status_window(style, text, parent, id));
}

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

LRESULT WINAPI RecordSendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A message sent to the main window this way is logged twice: here as the program's call at
    // depth n, and by the hook as a sent message at n + 1.
    Recording call(kSendMessage,
                   {LogValue(window), LogValue(message), LogValue(wparam), LogValue(lparam)});
    return call.Returns(g_real.send_message(window, message, wparam, lparam));
}

BOOL WINAPI RecordMoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    Recording call(kMoveWindow, {LogValue(window), LogValue(x), LogValue(y), LogValue(width),
                                 LogValue(height), LogValue(repaint)});
    return call.Returns(g_real.move_window(window, x, y, width, height, repaint));
}

BOOL WINAPI RecordSetWindowTextW(HWND window, LPCWSTR text) {
    Recording call(kSetWindowText, {LogValue(window), LogValue(text)}, text);
    return call.Returns(g_real.set_window_text(window, text));
}

BOOL WINAPI RecordDestroyWindow(HWND window) {
    Recording call(kDestroyWindow, {LogValue(window)});
    return call.Returns(g_real.destroy_window(window));
}

void WINAPI RecordPostQuitMessage(int code) {
    Recording call(kPostQuitMessage, {LogValue(code)});
    g_real.post_quit_message(code);
}

LRESULT WINAPI RecordDefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Recording call(kDefWindowProc,
                   {LogValue(window), LogValue(message), LogValue(wparam), LogValue(lparam)});
    // What the default handling does inside the system does not pass through the program's slots.
    // For WM_CLOSE it destroys the window, which logs the sent WM_DESTROY but no DestroyWindow
    // call.
    return call.Returns(g_real.def_window_proc(window, message, wparam, lparam));
}

// ---- Putting them in place

// The stand-ins of their functions' own types, in the order of Recorded.
std::array<support::StandIn, kRecordedCount> RecordingStandIns() {
    return {{
        {"MessageBoxW", &RecordMessageBoxW, g_real.message_box},
        {"LoadIconW", &RecordLoadIconW, g_real.load_icon},
        {"LoadCursorW", &RecordLoadCursorW, g_real.load_cursor},
        {"RegisterClassExW", &RecordRegisterClassExW, g_real.register_class},
        {"CreateWindowExW", &RecordCreateWindowExW, g_real.create_window},
        {"ShowWindow", &RecordShowWindow, g_real.show_window},
        {"UpdateWindow", &RecordUpdateWindow, g_real.update_window},
        {"GetMessageW", &RecordGetMessageW, g_real.get_message},
        {"TranslateMessage", &RecordTranslateMessage, g_real.translate_message},
        {"DispatchMessageW", &RecordDispatchMessageW, g_real.dispatch_message},
        {"GetWindowLongW", &RecordGetWindowLongW, g_real.get_window_long},
        {"GetWindowLongPtrW", &RecordGetWindowLongPtrW, g_real.get_window_long_ptr},
        {"InitCommonControls", &RecordInitCommonControls, g_real.init_common_controls},
        {"CreateStatusWindowW", &RecordCreateStatusWindowW, g_real.create_status_window},
        {"GetClientRect", &RecordGetClientRect, g_real.get_client_rect},
        {"SendMessageW", &RecordSendMessageW, g_real.send_message},
        {"MoveWindow", &RecordMoveWindow, g_real.move_window},
        {"SetWindowTextW", &RecordSetWindowTextW, g_real.set_window_text},
        {"DestroyWindow", &RecordDestroyWindow, g_real.destroy_window},
        {"PostQuitMessage", &RecordPostQuitMessage, g_real.post_quit_message},
        {"DefWindowProcW", &RecordDefWindowProcW, g_real.def_window_proc},
    }};
}

// How the log names each way that an import is stood in for, in the order of
// support::StandIns::Standing.
constexpr Handling kHandlingOf[] = {kNotReached, kRecorded, kNoted, kData};

void CopyName(char (&to)[kImportNameCapacity], const std::string& name) {
    // A name of 63 characters fits whole; one of 64 or more keeps its first 63 and ends with the
    // terminator in the last place.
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
    // Nothing thrown may leave through DllMain. After a failure g_recorder.block stays null, so
    // nothing is logged.
    try {
        for (const pe::Section& section : pe::ReadModule(program).sections) {
            if (section.name == "shared") {
                // The counter is taken to be the first LONG of the section. VirtualAddress counts
                // from the module's base: a base of 0x400000 and an address of 0x5000 give
                // 0x405000.
                g_recorder.start_counter = reinterpret_cast<const volatile LONG*>(
                    reinterpret_cast<const BYTE*>(program) + section.header.VirtualAddress);
            }
        }
        g_recorder.thunks = std::make_unique<support::NotingThunks>(NoteCall, kMaxImports);
        const auto recording = RecordingStandIns();
        g_recorder.stand_ins = std::make_unique<support::StandIns>(
            program, std::vector<support::StandIn>(recording.begin(), recording.end()), log.thread,
            g_recorder.thunks.get());
    } catch (...) {
        // An image that cannot be read is left as it is; the test finds nothing in place.
        return;
    }
    const std::vector<support::StandIns::Import>& imports = g_recorder.stand_ins->Imports();
    // The full number, even beyond the table's room: 170 imports would give a count of 170 with
    // 160 of them described, so a reader must stop at kMaxImports.
    log.import_count = static_cast<std::uint32_t>(imports.size());
    for (std::uint32_t number = 0; number < imports.size() && number < kMaxImports; ++number) {
        Import& entry = log.imports[number];
        CopyName(entry.dll, imports[number].dll);
        CopyName(entry.function, imports[number].function);
        entry.handling = kHandlingOf[static_cast<std::size_t>(imports[number].standing)];
        if (entry.handling == kRecorded) {
            // `entry` is the position in the table of RecordingStandIns, hence a Recorded value.
            // If LoadCursorW is import 12, import_of[kLoadCursor] becomes 12, and its entries
            // point to its name.
            g_recorder.import_of[imports[number].entry] = number;
        }
    }
    g_recorder.block = &block;
    log.in_place = 1;
}

void StopRecording() {
    // Cleared first, so that a call or hook arriving while the slots are being put back writes
    // nothing. The hooks and thunks live on in g_recorder until it is destroyed.
    g_recorder.block = nullptr;
    g_recorder.stand_ins.reset();
}

} // namespace scripted
