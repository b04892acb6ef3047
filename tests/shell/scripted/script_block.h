// The block of shared memory through which a test scripts the stand-in SubKelmira.dll and reads
// what the program asked of it and of the platform. The test creates the block and hands its name
// to the program in the environment variable kBlockNameVariable; the stand-in, loaded into the
// program, opens it when the program is loaded, before any code of the program runs. Every field
// has the same width in both processes, whatever the build: handles and addresses travel as
// 64-bit numbers, texts as UTF-16 units (wchar_t on Windows).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <type_traits>

namespace scripted {

static_assert(sizeof(wchar_t) == 2, "texts are UTF-16 units");
static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                  sizeof(std::atomic<std::uint32_t>) == 4,
              "a counter that two processes share is a plain 32-bit number");

constexpr wchar_t kBlockNameVariable[] = L"KELMIRA_SCRIPT_BLOCK";

// Copies `text` into `to`, which holds `capacity` characters, cut to fit with its terminator:
// how the stand-in fills the block's texts and the program's buffers.
inline void CopyText(wchar_t* to, std::size_t capacity, const wchar_t* text) {
    const std::size_t length = std::wcslen(text);
    const std::size_t kept = length < capacity ? length : capacity - 1;
    std::wmemcpy(to, text, kept);
    to[kept] = L'\0';
}

template <std::size_t Capacity> void CopyText(wchar_t (&to)[Capacity], const wchar_t* text) {
    CopyText(to, Capacity, text);
}

// Characters of each text field, the terminator included: room for the whole file name buffer
// and any message buffer.
constexpr std::uint32_t kTextCapacity = 512;
constexpr std::uint32_t kReportCapacity = 2048;
// Scripted answers per export, and calls recorded in all.
constexpr std::uint32_t kMaxAnswers = 16;
constexpr std::uint32_t kMaxCalls = 64;

// The exports, numbered from 1 so that a zeroed call record names none.
enum Function : std::uint32_t {
    kGetOpenFileName = 1,
    kAnalBitmap = 2,
    kAnalIcon = 3,
    kMessageOut = 4,
};
constexpr std::uint32_t kFunctionCount = 4;

// Behaviours of one answer, as bits.
// An analysis sets the report string to `report`, whatever it returns.
constexpr std::uint32_t kFillsReport = 1;
// FnGetOpenFileName runs a message loop of its own, as a modal dialog does, until the owner is
// destroyed or a WM_QUIT arrives (which it posts again), and only then answers.
constexpr std::uint32_t kRunsOwnLoop = 2;

// What one call of an export answers. FnGetOpenFileName writes `path` into the file name buffer
// and `message` into the message buffer; an analysis writes `message`; FnMessageOut only returns
// `result`.
struct Answer {
    std::int32_t result;
    std::uint32_t behaviours;
    wchar_t path[kTextCapacity];
    wchar_t message[kTextCapacity];
    wchar_t report[kReportCapacity];
};

// The answers of one export in call order; calls beyond them get the last one again. An export
// without answers returns 0 and writes empty texts.
struct AnswerList {
    std::uint32_t count;
    Answer answers[kMaxAnswers];
};

// One call as the stand-in received it.
struct Call {
    std::uint32_t function;
    std::int32_t result;
    // The owner window (FnGetOpenFileName) or the status bar (FnMessageOut).
    std::uint64_t window;
    // The file name buffer (FnGetOpenFileName) or the path (the analyses).
    std::uint64_t path;
    // The message buffer, or the text that FnMessageOut shows.
    std::uint64_t message;
    // The report string object (the analyses).
    std::uint64_t report;
    // The report string's length on entry, and its first characters.
    std::uint32_t report_length;
    std::uint32_t reserved;
    wchar_t report_text[kTextCapacity];
    // The path that an analysis received, or the text that FnMessageOut received.
    wchar_t text[kTextCapacity];
};

// How the last loop of kRunsOwnLoop ended.
enum LoopEnd : std::uint32_t {
    kLoopNotRun = 0,
    kOwnerDestroyed = 1,
    kQuitTaken = 2,
};

// The main window class as the program's own process sees it, taken at every FnGetOpenFileName
// with GetClassInfoExW, and beside it what that process answers for the values that the class
// should hold.
struct WindowClassRecord {
    std::int32_t found;
    std::uint32_t style;
    std::int32_t class_extra;
    std::int32_t window_extra;
    std::uint64_t procedure;
    std::uint64_t icon;
    std::uint64_t small_icon;
    std::uint64_t cursor;
    std::uint64_t background;
    std::uint64_t menu_name;
    // GetModuleHandleW(nullptr) and the SizeOfImage of its headers.
    std::uint64_t program_module;
    std::uint64_t program_image_size;
    // LoadIconW of the program's icons 101 and 102, and LoadCursorW(nullptr, IDC_ARROW).
    std::uint64_t program_main_icon;
    std::uint64_t program_small_icon;
    std::uint64_t arrow_cursor;
    // GetWindowLongPtrW of the owner window with GWLP_WNDPROC.
    std::uint64_t owner_procedure;
};

// ---- The program's platform calls

// Room for the program's imports, each name's characters with the terminator, the log's entries
// and each of an entry's texts.
constexpr std::uint32_t kMaxImports = 160;
constexpr std::uint32_t kImportNameCapacity = 64;
constexpr std::uint32_t kMaxEntries = 4096;
constexpr std::uint32_t kEntryTextCapacity = 96;
constexpr std::uint32_t kMaxArguments = 12;

// How the stand-in stands in for one import of the program.
enum Handling : std::uint32_t {
    // Nothing stands in: no room for it was left.
    kNotReached = 0,
    // A stand-in of the function's own type logs the call with its arguments and its answer.
    kRecorded = 1,
    // A thunk logs that the function was called, and nothing more.
    kNoted = 2,
    // The slot holds the address of data (a variable the DLL exports), which is never called.
    kData = 3,
};

struct Import {
    char dll[kImportNameCapacity];
    char function[kImportNameCapacity];
    std::uint32_t handling;
    std::uint32_t reserved;
};

enum EntryKind : std::uint32_t {
    // The program called one of its imports.
    kImportCall = 1,
    // The system sent the main window a message: its procedure is about to run for it.
    kSentMessage = 2,
};

// One entry of the log, in the order the calls were made (an entry is written when its call
// begins; its result when the call returns). Numbers are widened without sign: a 32-bit
// argument keeps its bits (CW_USEDEFAULT is 0x80000000), a pointer-sized one its value. The
// arguments are the function's own, in order, except:
//   RegisterClassExW: the twelve fields of the class record, in order;
//   GetClientRect: the window, the rectangle's address, then its left, top, right and bottom
//     as the call left them;
//   GetMessageW, TranslateMessage, DispatchMessageW: the message record's address (then, for
//     GetMessageW, its window filter and message range), and at 4 to 7 the record's window,
//     message, wParam and lParam, as GetMessageW left them or as the other two found them;
//   a sent message: the window, the message, wParam and lParam.
// Texts, cut to fit: the class name and the title (CreateWindowExW), the class name
// (RegisterClassExW), the text and the caption (MessageBoxW), the text (CreateStatusWindowW,
// SetWindowTextW); an empty text where the argument is none or an integer resource.
struct Entry {
    std::uint32_t kind;
    // kImportCall: the index of the function in PlatformLog::imports.
    std::uint32_t import;
    // The program's start counter as the call found it.
    std::uint32_t start_count;
    // How many recorded calls, not yet returned, this one came from inside of.
    std::uint32_t depth;
    std::uint64_t arguments[kMaxArguments];
    std::uint64_t result;
    wchar_t texts[2][kEntryTextCapacity];
};

// A value as an entry keeps it (see Entry).
template <typename Value> std::uint64_t LogValue(Value value) {
    if constexpr (std::is_pointer_v<Value>) {
        return reinterpret_cast<std::uintptr_t>(value);
    } else {
        return static_cast<std::make_unsigned_t<Value>>(value);
    }
}

// What the stand-ins make fail, as bits.
constexpr std::uint32_t kClassRegistrationFails = 1;
constexpr std::uint32_t kStatusBarFails = 2;
// MessageBoxW shows nothing and answers IDOK at once.
constexpr std::uint32_t kBoxesAnsweredUnseen = 4;

struct PlatformScript {
    std::uint32_t behaviours;
    std::uint32_t reserved;
    // CreateWindowExW of a class of this name (in any case) creates no window; empty: none fails.
    wchar_t failing_window_class[32];
};

// The imports of the program as the stand-in found them, and the log of the calls of them that
// the program's first thread made. Other threads' calls are not logged.
struct PlatformLog {
    // 1 once every slot that could be reached has its stand-in, before the program starts.
    std::uint32_t in_place;
    std::uint32_t import_count;
    Import imports[kMaxImports];
    // The program's module and its first thread.
    std::uint64_t program_module;
    std::uint32_t thread;
    // Counts every entry; entries[] keeps the first kMaxEntries. An entry is complete, but for
    // the result of a call that has not returned, before the count takes it in.
    std::atomic<std::uint32_t> entry_count;
    Entry entries[kMaxEntries];
};

struct Block {
    // sizeof(Block) as the test built it; the stand-in uses no block of another size.
    std::uint32_t size;
    std::uint32_t reserved;
    AnswerList answers[kFunctionCount];
    PlatformScript platform_script;
    WindowClassRecord window_class;
    // Dialogs (class #32770), message boxes among them, created on the program's thread since
    // its first platform call.
    std::atomic<std::uint32_t> dialogs_created;
    std::atomic<std::uint32_t> loop_end;
    // Counts every call; calls[] keeps the first kMaxCalls. A call's record is complete before
    // the count takes it in.
    std::atomic<std::uint32_t> call_count;
    std::uint32_t reserved2;
    Call calls[kMaxCalls];
    PlatformLog platform;
};

} // namespace scripted
