// The block of shared memory through which a test scripts the stand-in SubKelmira.dll and reads
// what the program asked of it. The test creates the block and hands its name to the program in
// the environment variable kBlockNameVariable; the stand-in, loaded into the program, opens it at
// its first call. Every field has the same width in both processes, whatever the build: handles
// and addresses travel as 64-bit numbers, texts as UTF-16 units (wchar_t on Windows).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace scripted {

static_assert(sizeof(wchar_t) == 2, "texts are UTF-16 units");
static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                  sizeof(std::atomic<std::uint32_t>) == 4,
              "a counter that two processes share is a plain 32-bit number");

constexpr wchar_t kBlockNameVariable[] = L"KELMIRA_SCRIPT_BLOCK";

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

struct Block {
    // sizeof(Block) as the test built it; the stand-in uses no block of another size.
    std::uint32_t size;
    std::uint32_t reserved;
    AnswerList answers[kFunctionCount];
    WindowClassRecord window_class;
    // Dialogs (class #32770), message boxes among them, created on the program's thread since
    // its first call of the stand-in.
    std::atomic<std::uint32_t> dialogs_created;
    std::atomic<std::uint32_t> loop_end;
    // Counts every call; calls[] keeps the first kMaxCalls. A call's record is complete before
    // the count takes it in.
    std::atomic<std::uint32_t> call_count;
    std::uint32_t reserved2;
    Call calls[kMaxCalls];
};

} // namespace scripted
