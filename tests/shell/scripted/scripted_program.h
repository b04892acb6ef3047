// The test's side of the stand-in library: a copy of WndKelmira.exe that binds to the stand-in
// SubKelmira.dll (both in the folder scripted/ beside the test program), the block that scripts
// the stand-in's answers, and the record of the calls that the program made.
#pragma once

#include "app_driver.h"
#include "script_block.h"

#include "handles.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace scripted {

// What one call of an export answers, as a test writes it.
struct Reply {
    int result = 0;
    // FnGetOpenFileName: the path it leaves in the file name buffer.
    std::wstring path;
    // The text it leaves in the message buffer (not FnMessageOut).
    std::wstring message;
    // An analysis: the report string's new content, set whatever the result.
    std::optional<std::wstring> report;
    // FnGetOpenFileName: a message loop of its own before it answers (kRunsOwnLoop).
    bool runs_own_loop = false;
};

// The answers of FnGetOpenFileName: a chosen file, a dismissed dialog (1 with an empty path), a
// dialog that cannot be shown.
Reply Chosen(const std::wstring& path);
Reply Dismissed();
Reply DialogFails(const std::wstring& message);
// The answers of an analysis: a report; a refusal, which may have filled the report string.
Reply Reports(const std::wstring& report);
Reply Refuses(const std::wstring& message);
Reply RefusesAfterFilling(const std::wstring& message, const std::wstring& report);
// The answer of FnMessageOut: the status bar took the text.
Reply StatusBarTakes();

// One recorded call, its addresses those of the program's process.
struct RecordedCall {
    Function function = Function(0);
    int result = 0;
    HWND window = nullptr;
    std::uint64_t path_buffer = 0;
    std::uint64_t message_buffer = 0;
    std::uint64_t report_string = 0;
    std::size_t report_length = 0;
    std::wstring report_text;
    std::wstring text;
};

// One entry of the program's platform log (script_block.h, Entry), its addresses those of the
// program's process.
struct PlatformCall {
    EntryKind kind = kImportCall;
    // The import's name; empty for a sent message.
    std::string function;
    std::uint32_t start_count = 0;
    std::uint32_t depth = 0;
    std::vector<std::uint64_t> arguments;
    std::uint64_t result = 0;
    std::wstring texts[2];

    bool IsCallOf(const std::string& name) const { return kind == kImportCall && function == name; }
    bool IsSent(UINT message) const { return kind == kSentMessage && arguments[1] == message; }
};

// One import of the program, and how the stand-in stands in for it.
struct ProgramImport {
    std::string dll;
    std::string function;
    Handling handling = kNotReached;
};

std::vector<Function> FunctionsOf(const std::vector<RecordedCall>& calls);
// For test output: "FnGetOpenFileName" and so on.
const char* NameOf(Function function);
void PrintTo(Function function, std::ostream* out);

class ScriptedProgram {
  public:
    // The block, empty: every export answers 0 until scripted.
    ScriptedProgram();
    ScriptedProgram(const ScriptedProgram&) = delete;
    ScriptedProgram& operator=(const ScriptedProgram&) = delete;

    // Starts the program's copy in scripted/, with `show_mode` in its start-up information when
    // there is one, and waits until its main window shows; false when it does not.
    bool Start(std::optional<WORD> show_mode = std::nullopt);
    // Starts it and returns at once; false when it cannot be started.
    bool Launch(std::optional<WORD> show_mode = std::nullopt);

    // What the platform's stand-ins make fail (script_block.h), and the class of a window whose
    // creation fails; set before the start.
    void ScriptPlatform(std::uint32_t behaviours, const std::wstring& failing_window_class = L"");

    // Appends the next answer of `function`; a call beyond its answers gets the last again.
    void Script(Function function, const Reply& reply);

    std::vector<RecordedCall> Calls() const;
    // Polls until `count` calls in all are recorded; false after the time-out.
    bool WaitForCalls(std::size_t count) const;
    WindowClassRecord WindowClass() const;
    std::uint32_t DialogsCreated() const;
    LoopEnd LastLoopEnd() const;

    // Whether the stand-in put its stand-ins into the program's slots before the program ran.
    bool RecorderInPlace() const;
    std::vector<ProgramImport> Imports() const;
    // The platform log so far; complete once the program has ended.
    std::vector<PlatformCall> PlatformCalls() const;
    // The program's module, as its own process names it.
    std::uint64_t ProgramModule() const;

    // Posts WM_COMMAND with `wparam` to the main window, as the menu does.
    void PostCommand(WPARAM wparam) const;
    // Returns once the program's thread has finished the message it was handling and asks for
    // messages again: a message sent from another thread is handled only then.
    void WaitUntilIdle() const;

    const e2e::Process& Program() const { return program_; }
    HWND MainWindow() const { return main_window_; }
    HWND StatusBar() const;
    HWND ReportArea() const;

  private:
    std::wstring name_;
    support::KernelHandle mapping_;
    support::MappedView view_;
    Block* block_ = nullptr;
    e2e::Process program_;
    HWND main_window_ = nullptr;
};

// The program's copy that binds to the stand-in.
std::wstring ScriptedProgramPath();

// A recorded handle or address as this process spells it.
template <typename Handle> Handle AsHandle(std::uint64_t value) {
    return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(value));
}

} // namespace scripted
