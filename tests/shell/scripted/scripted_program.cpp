/*
 * Scripts a separately started program through a named block of shared memory and reads back what
 * the library inside that program recorded there. The constructor makes the block, Script and
 * ScriptPlatform fill it, and Launch passes its name in the environment, where the library looks
 * while it is being loaded. Platform behaviours therefore have to be set before the start. The
 * reading methods copy entries out of the live block into ordinary strings and vectors, so a
 * result is a snapshot that later calls in the program do not change.
 */
#include "scripted_program.h"

#include "fixtures.h"

#include "resource.h"

#include <gtest/gtest.h>

#include <iterator>
#include <new>
#include <utility>

namespace scripted {

namespace {

constexpr wchar_t kSuccess[] = L"正常です。";

// A name that no other test's block has, in this run or a parallel one.
std::wstring UniqueBlockName() {
    // The process id keeps parallel test programs apart and the counter keeps blocks within one
    // program apart: the third block of process 840 is named KelmiraScript.840.3. followed by the
    // tick count.
    static LONG made = 0;
    return L"KelmiraScript." + std::to_wstring(GetCurrentProcessId()) + L"." +
           std::to_wstring(InterlockedIncrement(&made)) + L"." + std::to_wstring(GetTickCount64());
}

template <std::size_t Capacity> void CopyText(wchar_t (&to)[Capacity], const std::wstring& text) {
    // The capacity includes the terminator, so an array of 4 takes 3 characters and a text of 4 is
    // refused. A refused text fails the test and leaves the array as it was, instead of being cut
    // short.
    if (text.size() >= Capacity) {
        ADD_FAILURE() << "a scripted text of " << text.size() << " characters does not fit into "
                      << Capacity;
        return;
    }
    text.copy(to, text.size());
    to[text.size()] = L'\0';
}

} // namespace

Reply Chosen(const std::wstring& path) {
    Reply reply;
    reply.result = 1;
    reply.path = path;
    reply.message = kSuccess;
    return reply;
}

Reply Dismissed() {
    // A dismissal still has the result 1 and the success message; only the empty path tells it
    // from a choice.
    return Chosen(L"");
}

Reply DialogFails(const std::wstring& message) {
    Reply reply;
    reply.message = message;
    return reply;
}

Reply Reports(const std::wstring& report) {
    Reply reply;
    reply.result = 1;
    reply.message = kSuccess;
    reply.report = report;
    return reply;
}

Reply Refuses(const std::wstring& message) {
    Reply reply;
    reply.message = message;
    return reply;
}

Reply RefusesAfterFilling(const std::wstring& message, const std::wstring& report) {
    Reply reply = Refuses(message);
    // Setting the report at all is what makes Script add kFillsReport, so the library fills the
    // string although the result stays 0.
    reply.report = report;
    return reply;
}

Reply StatusBarTakes() {
    Reply reply;
    reply.result = 1;
    return reply;
}

std::vector<Function> FunctionsOf(const std::vector<RecordedCall>& calls) {
    std::vector<Function> functions;
    for (const RecordedCall& call : calls) {
        functions.push_back(call.function);
    }
    return functions;
}

const char* NameOf(Function function) {
    switch (function) {
    case kGetOpenFileName:
        return "FnGetOpenFileName";
    case kAnalBitmap:
        return "FnAnalBitmap";
    case kAnalIcon:
        return "FnAnalIcon";
    case kMessageOut:
        return "FnMessageOut";
    }
    // Reached for a value outside the enumeration, such as the Function(0) that a RecordedCall
    // starts with.
    return "no export";
}

void PrintTo(Function function, std::ostream* out) {
    *out << NameOf(function);
}

std::wstring ScriptedProgramPath() {
    return fixtures::FolderOfThisProgram() + L"scripted\\WndKelmira.exe";
}

ScriptedProgram::ScriptedProgram() : name_(UniqueBlockName()) {
    mapping_ = support::KernelHandle(CreateFileMappingW(
        INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(sizeof(Block)), name_.c_str()));
    if (!mapping_.IsValid()) {
        ADD_FAILURE() << "no shared block: error " << GetLastError();
        return;
    }
    view_ = support::MappedView(
        MapViewOfFile(mapping_.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(Block)));
    if (!view_.IsValid()) {
        ADD_FAILURE() << "no view of the shared block: error " << GetLastError();
        return;
    }
    // A new mapping is only raw zeroed memory, so the block is constructed in place. The library
    // compares the size with its own sizeof(Block) and runs unscripted if they differ, which
    // catches two sides built from different layouts.
    block_ = new (view_.Get()) Block();
    block_->size = sizeof(Block);
}

bool ScriptedProgram::Launch(std::optional<WORD> show_mode) {
    // The constructor reports a failure without throwing, so a missing block shows up here as a
    // null pointer.
    if (block_ == nullptr) {
        return false;
    }
    // The program inherits the test's environment.
    SetEnvironmentVariableW(kBlockNameVariable, name_.c_str());
    program_ = e2e::Process::StartFile(ScriptedProgramPath(), L"", show_mode);
    // The child received its copy of the environment when it was created; clearing the variable
    // keeps processes started later from opening this block.
    SetEnvironmentVariableW(kBlockNameVariable, nullptr);
    if (!program_.IsValid()) {
        ADD_FAILURE() << "cannot start " << testing::PrintToString(ScriptedProgramPath());
        return false;
    }
    return true;
}

bool ScriptedProgram::Start(std::optional<WORD> show_mode) {
    if (!Launch(show_mode)) {
        return false;
    }
    main_window_ = e2e::WaitForMainWindow(program_);
    return main_window_ != nullptr;
}

void ScriptedProgram::ScriptPlatform(std::uint32_t behaviours,
                                     const std::wstring& failing_window_class) {
    block_->platform_script.behaviours = behaviours;
    CopyText(block_->platform_script.failing_window_class, failing_window_class);
}

void ScriptedProgram::Script(Function function, const Reply& reply) {
    // Export values start at 1, hence the index one lower. The library picks answers by call
    // number: with two answers scripted, the third call gets the second one again.
    AnswerList& list = block_->answers[function - 1];
    if (list.count == kMaxAnswers) {
        ADD_FAILURE() << "more than " << kMaxAnswers << " answers of " << NameOf(function);
        return;
    }
    Answer& answer = list.answers[list.count];
    answer.result = reply.result;
    // An empty report that is present still sets the flag and makes the library clear the string;
    // an absent one leaves the program's string untouched.
    answer.behaviours =
        (reply.report ? kFillsReport : 0) | (reply.runs_own_loop ? kRunsOwnLoop : 0);
    CopyText(answer.path, reply.path);
    CopyText(answer.message, reply.message);
    CopyText(answer.report, reply.report.value_or(L""));
    ++list.count;
}

std::vector<RecordedCall> ScriptedProgram::Calls() const {
    std::vector<RecordedCall> calls;
    // The library raises the count after filling an entry, so entries below the loaded count are
    // complete. It goes on counting past kMaxCalls without storing, which is why the loop has both
    // bounds.
    const std::uint32_t count = block_->call_count.load();
    if (count > kMaxCalls) {
        ADD_FAILURE() << count << " calls, of which only " << kMaxCalls << " are recorded";
    }
    for (std::uint32_t i = 0; i < count && i < kMaxCalls; ++i) {
        const Call& call = block_->calls[i];
        RecordedCall recorded;
        recorded.function = Function(call.function);
        recorded.result = call.result;
        recorded.window = AsHandle<HWND>(call.window);
        recorded.path_buffer = call.path;
        recorded.message_buffer = call.message;
        recorded.report_string = call.report;
        recorded.report_length = call.report_length;
        recorded.report_text = call.report_text;
        recorded.text = call.text;
        calls.push_back(std::move(recorded));
    }
    return calls;
}

bool ScriptedProgram::WaitForCalls(std::size_t count) const {
    return e2e::WaitFor([&] { return block_->call_count.load() >= count; });
}

WindowClassRecord ScriptedProgram::WindowClass() const {
    // Filled during FnGetOpenFileName, before that call is counted, so wait for such a call before
    // reading it.
    return block_->window_class;
}

std::uint32_t ScriptedProgram::DialogsCreated() const {
    return block_->dialogs_created.load();
}

LoopEnd ScriptedProgram::LastLoopEnd() const {
    // The library stores this when its own loop ends, which is after the call was counted;
    // WaitForCalls alone does not show that the loop is over.
    return LoopEnd(block_->loop_end.load());
}

bool ScriptedProgram::RecorderInPlace() const {
    return block_->platform.in_place == 1;
}

std::vector<ProgramImport> ScriptedProgram::Imports() const {
    const PlatformLog& log = block_->platform;
    if (log.import_count > kMaxImports) {
        ADD_FAILURE() << log.import_count << " imports, of which only " << kMaxImports
                      << " have stand-ins";
    }
    std::vector<ProgramImport> imports;
    for (std::uint32_t i = 0; i < log.import_count && i < kMaxImports; ++i) {
        const Import& import = log.imports[i];
        imports.push_back({import.dll, import.function, Handling(import.handling)});
    }
    return imports;
}

std::vector<PlatformCall> ScriptedProgram::PlatformCalls() const {
    const PlatformLog& log = block_->platform;
    const std::uint32_t count = log.entry_count.load();
    if (count > kMaxEntries) {
        ADD_FAILURE() << count << " platform calls, of which only " << kMaxEntries << " are logged";
    }
    std::vector<PlatformCall> calls;
    for (std::uint32_t i = 0; i < count && i < kMaxEntries; ++i) {
        const Entry& entry = log.entries[i];
        PlatformCall call;
        call.kind = EntryKind(entry.kind);
        // Only an import call has an index into the import table; one beyond the table keeps an
        // empty name.
        if (call.kind == kImportCall && entry.import < kMaxImports) {
            call.function = log.imports[entry.import].function;
        }
        call.start_count = entry.start_count;
        call.depth = entry.depth;
        // The whole array is copied, unused places included, so callers can index a fixed position
        // whatever the function's own number of arguments.
        call.arguments.assign(std::begin(entry.arguments), std::end(entry.arguments));
        call.result = entry.result;
        call.texts[0] = entry.texts[0];
        call.texts[1] = entry.texts[1];
        calls.push_back(std::move(call));
    }
    return calls;
}

std::uint64_t ScriptedProgram::ProgramModule() const {
    return block_->platform.program_module;
}

void ScriptedProgram::PostCommand(WPARAM wparam) const {
    // Returns before the command is handled; wait for its effect, for instance with WaitForCalls.
    PostMessageW(main_window_, WM_COMMAND, wparam, 0);
}

void ScriptedProgram::WaitUntilIdle() const {
    DWORD_PTR answer = 0;
    // Sent messages are delivered ahead of posted ones, so a command still in the queue may not
    // have been handled when this returns. The time limit keeps a program that hangs from blocking
    // the test, and running out of it is not reported.
    SendMessageTimeoutW(main_window_, WM_NULL, 0, 0, SMTO_NORMAL, UINT(e2e::kTimeout.count()),
                        &answer);
}

HWND ScriptedProgram::StatusBar() const {
    // Null when the window has no such child, which is how a test sees that the control was not
    // created.
    return GetDlgItem(main_window_, IDC_STATUSBAR);
}

HWND ScriptedProgram::ReportArea() const {
    return GetDlgItem(main_window_, IDC_EDIT);
}

} // namespace scripted
