#include "platform_call_log.h"

#include "import_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <type_traits>
#include <utility>

namespace fixtures {

ScriptedAnswers FileSizeAnswer(DWORD low, DWORD high, DWORD error) {
    ScriptedAnswers answers;
    answers.scripts_file_size = true;
    answers.file_size = {low, high, error};
    return answers;
}

ScriptedAnswers ReadFails(DWORD error) {
    ScriptedAnswers answers;
    answers.scripts_read_error = true;
    answers.read_error = error;
    return answers;
}

std::string Utf8(const std::wstring& text) {
    std::string utf8;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(L'\0', start), text.size());
        const int length = static_cast<int>(end - start);
        if (length > 0) {
            const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data() + start, length, nullptr,
                                                  0, nullptr, nullptr);
            std::string piece(static_cast<std::size_t>(bytes), '\0');
            WideCharToMultiByte(CP_UTF8, 0, text.data() + start, length, piece.data(), bytes,
                                nullptr, nullptr);
            utf8 += piece;
        }
        if (end == text.size()) {
            return utf8;
        }
        utf8 += "\\0";
        start = end + 1;
    }
}

namespace {

std::string Hex(ULONG_PTR value) {
    std::ostringstream digits;
    digits << "0x" << std::hex << value;
    return digits.str();
}

std::string Decimal(long long value) {
    return std::to_string(value);
}

std::string Bool(BOOL value) {
    return value == TRUE ? "TRUE" : value == FALSE ? "FALSE" : Decimal(value);
}

// The size query's low part; all ones is the value that may mean failure.
std::string LowPart(DWORD low) {
    return low == INVALID_FILE_SIZE ? "INVALID_FILE_SIZE" : Decimal(low);
}

// A text as the log shows it: quoted, or "null".
std::string Quoted(const wchar_t* text) {
    return text == nullptr ? "null" : "\"" + Utf8(text) + "\"";
}

// The filter list: pairs of zero-terminated texts, ended by one more zero. Looked at no further
// than a list could reasonably run, so that a list without its end cannot take the test down.
std::string QuotedList(const wchar_t* list) {
    if (list == nullptr) {
        return "null";
    }
    constexpr std::size_t kLongestList = 4096;
    std::size_t length = 0;
    while (length + 1 < kLongestList && !(list[length] == L'\0' && list[length + 1] == L'\0')) {
        ++length;
    }
    return "\"" + Utf8(std::wstring(list, length + 2)) + "\"";
}

// Keeps the thread's last-error code across the log's own work, which the library must not see.
class LastErrorKept {
  public:
    LastErrorKept() : code_(GetLastError()) {}
    ~LastErrorKept() { SetLastError(code_); }
    LastErrorKept(const LastErrorKept&) = delete;
    LastErrorKept& operator=(const LastErrorKept&) = delete;

  private:
    DWORD code_;
};

// The real functions, at the addresses that the library's import slots held.
struct RealFunctions {
    decltype(&SetLastError) set_last_error = nullptr;
    decltype(&GetLastError) get_last_error = nullptr;
    decltype(&CreateFileW) create_file = nullptr;
    decltype(&GetFileSize) get_file_size = nullptr;
    decltype(&ReadFile) read_file = nullptr;
    decltype(&CloseHandle) close_handle = nullptr;
    decltype(&FormatMessageW) format_message = nullptr;
    decltype(&LocalFree) local_free = nullptr;
    decltype(&GetOpenFileNameW) get_open_file_name = nullptr;
    decltype(&CommDlgExtendedError) comm_dlg_extended_error = nullptr;
    decltype(&MessageBeep) message_beep = nullptr;
    decltype(&SendMessageW) send_message = nullptr;
};
RealFunctions g_real;

} // namespace

struct PlatformCallLog::Session {
    ScriptedAnswers answers;
    DWORD thread = GetCurrentThreadId();
    std::vector<std::string> calls;
    std::vector<DialogSeen> dialogs;
    std::vector<std::pair<ULONG_PTR, std::string>> value_names;
    std::vector<std::pair<std::wstring, std::string>> text_names;
    int texts_given = 0;
    std::vector<std::unique_ptr<support::ImportPatch>> patches;
    std::vector<std::string> unpatched;

    // The latest name given to a value, so that an address the system hands out again gets the
    // name of its new use.
    std::string Value(ULONG_PTR value) const {
        const auto named = std::find_if(value_names.rbegin(), value_names.rend(),
                                        [&](const auto& name) { return name.first == value; });
        return named != value_names.rend() ? named->second : Address(value);
    }
    template <typename T> std::string Value(T* pointer) const {
        return Value(reinterpret_cast<ULONG_PTR>(pointer));
    }
    std::string Handle(HANDLE handle) const {
        return handle == INVALID_HANDLE_VALUE ? "INVALID_HANDLE_VALUE" : Value(handle);
    }
    std::string Text(const wchar_t* text) const {
        if (text != nullptr) {
            for (const auto& [content, name] : text_names) {
                if (content == text) {
                    return name;
                }
            }
        }
        return Quoted(text);
    }
};

namespace {

PlatformCallLog::Session* g_session = nullptr;

// The session that records this call: none on another thread than the test's.
PlatformCallLog::Session* Recording() {
    return g_session != nullptr && GetCurrentThreadId() == g_session->thread ? g_session : nullptr;
}

// The stand-ins. Each calls the real function first (or gives its scripted answer) and writes
// its line after, keeping the last-error code that the call left.

void WINAPI RecordSetLastError(DWORD code) {
    if (auto* session = Recording()) {
        const LastErrorKept kept;
        session->calls.push_back("SetLastError(" + Decimal(code) + ")");
    }
    g_real.set_last_error(code);
}
static_assert(std::is_same_v<decltype(&RecordSetLastError), decltype(&SetLastError)>);

DWORD WINAPI RecordGetLastError() {
    const DWORD code = g_real.get_last_error();
    if (auto* session = Recording()) {
        const LastErrorKept kept;
        session->calls.push_back("GetLastError() -> " + Decimal(code));
    }
    return code;
}
static_assert(std::is_same_v<decltype(&RecordGetLastError), decltype(&GetLastError)>);

HANDLE WINAPI RecordCreateFileW(LPCWSTR path, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD attributes,
                                HANDLE model) {
    const HANDLE file =
        g_real.create_file(path, access, share, security, disposition, attributes, model);
    if (auto* session = Recording()) {
        const LastErrorKept kept;
        if (file != INVALID_HANDLE_VALUE) {
            session->value_names.emplace_back(reinterpret_cast<ULONG_PTR>(file), "file");
        }
        session->calls.push_back("CreateFileW(" + session->Text(path) + ", " + Hex(access) + ", " +
                                 Hex(share) + ", " + session->Value(security) + ", " +
                                 Decimal(disposition) + ", " + Hex(attributes) + ", " +
                                 session->Handle(model) + ") -> " + session->Handle(file));
    }
    return file;
}
static_assert(std::is_same_v<decltype(&RecordCreateFileW), decltype(&CreateFileW)>);

DWORD WINAPI RecordGetFileSize(HANDLE file, LPDWORD high) {
    auto* session = Recording();
    if (session == nullptr) {
        return g_real.get_file_size(file, high);
    }
    // What the place for the high part held before the call.
    const DWORD high_before = high != nullptr ? *high : 0;
    DWORD low = 0;
    if (session->answers.scripts_file_size) {
        const ScriptedAnswers::FileSize& answer = session->answers.file_size;
        if (high != nullptr) {
            *high = answer.high;
        }
        SetLastError(answer.error);
        low = answer.low;
    } else {
        low = g_real.get_file_size(file, high);
    }
    const LastErrorKept kept;
    session->calls.push_back(
        "GetFileSize(" + session->Handle(file) + ", " +
        (high != nullptr ? "&high = " + Decimal(high_before) : std::string("null")) + ") -> " +
        LowPart(low) + (high != nullptr ? ", high " + Decimal(*high) : std::string()));
    return low;
}
static_assert(std::is_same_v<decltype(&RecordGetFileSize), decltype(&GetFileSize)>);

BOOL WINAPI RecordReadFile(HANDLE file, LPVOID block, DWORD count, LPDWORD read,
                           LPOVERLAPPED overlapped) {
    auto* session = Recording();
    if (session == nullptr) {
        return g_real.read_file(file, block, count, read, overlapped);
    }
    BOOL result = FALSE;
    if (session->answers.scripts_read_error) {
        SetLastError(session->answers.read_error);
    } else {
        result = g_real.read_file(file, block, count, read, overlapped);
    }
    const LastErrorKept kept;
    std::string line = "ReadFile(" + session->Handle(file) + ", " +
                       (block != nullptr ? "block" : "null") + ", " + Decimal(count) + ", " +
                       (read != nullptr ? "&read" : "null") + ", " + session->Value(overlapped) +
                       ") -> " + Bool(result);
    if (result && read != nullptr) {
        line += ", read " + Decimal(*read);
    }
    session->calls.push_back(line);
    return result;
}
static_assert(std::is_same_v<decltype(&RecordReadFile), decltype(&ReadFile)>);

BOOL WINAPI RecordCloseHandle(HANDLE handle) {
    const BOOL result = g_real.close_handle(handle);
    if (auto* session = Recording()) {
        const LastErrorKept kept;
        session->calls.push_back("CloseHandle(" + session->Handle(handle) + ") -> " + Bool(result));
    }
    return result;
}
static_assert(std::is_same_v<decltype(&RecordCloseHandle), decltype(&CloseHandle)>);

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the place for the address of the
// text that the system allocates; the line shows what that place held before the call.
DWORD WINAPI RecordFormatMessageW(DWORD flags, LPCVOID source, DWORD code, DWORD language,
                                  LPWSTR buffer, DWORD size, va_list* arguments) {
    auto* session = Recording();
    if (session == nullptr) {
        return g_real.format_message(flags, source, code, language, buffer, size, arguments);
    }
    const bool allocates = (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
    wchar_t* place_before = nullptr;
    if (allocates && buffer != nullptr) {
        std::memcpy(&place_before, buffer, sizeof(place_before));
    }
    const DWORD result =
        g_real.format_message(flags, source, code, language, buffer, size, arguments);
    const LastErrorKept kept;
    std::string place = "buffer";
    std::string answer = Decimal(result);
    if (buffer == nullptr) {
        place = "null";
    } else if (allocates) {
        place = "&text = " + session->Value(place_before);
        wchar_t* text = nullptr;
        std::memcpy(&text, buffer, sizeof(text));
        if (result != 0 && text != nullptr) {
            answer = "text#" + std::to_string(++session->texts_given);
            session->value_names.emplace_back(reinterpret_cast<ULONG_PTR>(text), answer);
        }
    }
    session->calls.push_back("FormatMessageW(" + Hex(flags) + ", " + session->Value(source) + ", " +
                             Decimal(code) + ", " + Hex(language) + ", " + place + ", " +
                             Decimal(size) + ", " + session->Value(arguments) + ") -> " + answer);
    return result;
}
// The same check as the others' by another road: a function's address converts to no other
// function type. As a template argument (std::is_same) GCC drops the attribute that x64's va_list
// carries, with a warning.
[[maybe_unused]] constexpr decltype(&FormatMessageW) kFormatMessageStandIn = &RecordFormatMessageW;

HLOCAL WINAPI RecordLocalFree(HLOCAL memory) {
    const HLOCAL result = g_real.local_free(memory);
    if (auto* session = Recording()) {
        const LastErrorKept kept;
        session->calls.push_back("LocalFree(" + session->Value(memory) + ") -> " +
                                 session->Value(result));
    }
    return result;
}
static_assert(std::is_same_v<decltype(&RecordLocalFree), decltype(&LocalFree)>);

BOOL WINAPI RecordGetOpenFileNameW(LPOPENFILENAMEW dialog) {
    auto* session = Recording();
    if (session == nullptr) {
        return g_real.get_open_file_name(dialog);
    }
    const LastErrorKept kept;
    BOOL result = FALSE;
    if (dialog != nullptr) {
        session->dialogs.push_back({*dialog, QuotedList(dialog->lpstrFilter),
                                    Quoted(dialog->lpstrFile), Quoted(dialog->lpstrTitle)});
        // As the dialog does: a choice that does not fit the buffer is no choice.
        const std::wstring& chosen = session->answers.chosen_file;
        if (!chosen.empty() && dialog->lpstrFile != nullptr && chosen.size() < dialog->nMaxFile) {
            std::copy(chosen.c_str(), chosen.c_str() + chosen.size() + 1, dialog->lpstrFile);
            result = TRUE;
        }
    }
    session->calls.push_back("GetOpenFileNameW(" +
                             std::string(dialog != nullptr ? "description" : "null") + ") -> " +
                             Bool(result));
    return result;
}
static_assert(std::is_same_v<decltype(&RecordGetOpenFileNameW), decltype(&GetOpenFileNameW)>);

DWORD WINAPI RecordCommDlgExtendedError() {
    auto* session = Recording();
    if (session == nullptr) {
        return g_real.comm_dlg_extended_error();
    }
    const LastErrorKept kept;
    const DWORD code = session->answers.dialog_error;
    session->calls.push_back("CommDlgExtendedError() -> " + Hex(code));
    return code;
}
static_assert(
    std::is_same_v<decltype(&RecordCommDlgExtendedError), decltype(&CommDlgExtendedError)>);

BOOL WINAPI RecordMessageBeep(UINT type) {
    const BOOL result = g_real.message_beep(type);
    if (auto* session = Recording()) {
        const LastErrorKept kept;
        session->calls.push_back("MessageBeep(" + Decimal(type) + ") -> " + Bool(result));
    }
    return result;
}
static_assert(std::is_same_v<decltype(&RecordMessageBeep), decltype(&MessageBeep)>);

LRESULT WINAPI RecordSendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* session = Recording();
    if (session == nullptr) {
        return g_real.send_message(window, message, wparam, lparam);
    }
    const auto scripted = session->answers.message_answers.find(message);
    const LRESULT answer = scripted != session->answers.message_answers.end()
                               ? scripted->second
                               : g_real.send_message(window, message, wparam, lparam);
    const LastErrorKept kept;
    const auto lparam_bits = static_cast<ULONG_PTR>(lparam);
    const std::string lparam_text = lparam_bits == 0 ? "0x0" : session->Value(lparam_bits);
    session->calls.push_back("SendMessageW(" + session->Value(window) + ", " + Hex(message) + ", " +
                             Hex(wparam) + ", " + lparam_text + ") -> " + Decimal(answer));
    return answer;
}
static_assert(std::is_same_v<decltype(&RecordSendMessageW), decltype(&SendMessageW)>);

// Puts a stand-in into the library's slot for `function`; `real` gets the address it held. The
// stand-in and the real function must be of one type.
template <typename Function>
void PutInPlace(PlatformCallLog::Session& session, const char* function, Function stand_in,
                Function& real) {
    auto patch = std::make_unique<support::ImportPatch>(
        GetModuleHandleW(L"SubKelmira.dll"), function, reinterpret_cast<ULONG_PTR>(stand_in));
    if (!patch->IsApplied()) {
        session.unpatched.push_back(function);
        return;
    }
    real = reinterpret_cast<Function>(patch->Original());
    session.patches.push_back(std::move(patch));
}

} // namespace

std::string Address(ULONG_PTR value) {
    return value == 0 ? "null" : Hex(value);
}

PlatformCallLog::PlatformCallLog(ScriptedAnswers answers) : session_(new Session) {
    // A second log would put its stand-ins over the first's and call them as the real functions.
    if (g_session != nullptr) {
        ADD_FAILURE() << "a platform call log is already there";
        return;
    }
    Session& session = *session_;
    session.answers = std::move(answers);
    session.calls.reserve(64);
    PutInPlace(session, "SetLastError", &RecordSetLastError, g_real.set_last_error);
    PutInPlace(session, "GetLastError", &RecordGetLastError, g_real.get_last_error);
    PutInPlace(session, "CreateFileW", &RecordCreateFileW, g_real.create_file);
    PutInPlace(session, "GetFileSize", &RecordGetFileSize, g_real.get_file_size);
    PutInPlace(session, "ReadFile", &RecordReadFile, g_real.read_file);
    PutInPlace(session, "CloseHandle", &RecordCloseHandle, g_real.close_handle);
    PutInPlace(session, "FormatMessageW", &RecordFormatMessageW, g_real.format_message);
    PutInPlace(session, "LocalFree", &RecordLocalFree, g_real.local_free);
    PutInPlace(session, "GetOpenFileNameW", &RecordGetOpenFileNameW, g_real.get_open_file_name);
    PutInPlace(session, "CommDlgExtendedError", &RecordCommDlgExtendedError,
               g_real.comm_dlg_extended_error);
    PutInPlace(session, "MessageBeep", &RecordMessageBeep, g_real.message_beep);
    PutInPlace(session, "SendMessageW", &RecordSendMessageW, g_real.send_message);
    g_session = &session;
}

PlatformCallLog::~PlatformCallLog() {
    // The slots point back at the real functions before the log goes.
    session_->patches.clear();
    if (g_session == session_.get()) {
        g_session = nullptr;
    }
}

const std::vector<std::string>& PlatformCallLog::Unpatched() const {
    return session_->unpatched;
}

void PlatformCallLog::NameValue(const void* value, const std::string& name) {
    session_->value_names.emplace_back(reinterpret_cast<ULONG_PTR>(value), name);
}

void PlatformCallLog::NameText(const std::wstring& text, const std::string& name) {
    session_->text_names.emplace_back(text, name);
}

const std::vector<std::string>& PlatformCallLog::Calls() const {
    return session_->calls;
}

const std::vector<DialogSeen>& PlatformCallLog::Dialogs() const {
    return session_->dialogs;
}

void ExpectCalls(const std::vector<std::string>& calls, const std::vector<std::string>& expected) {
    const std::size_t rows = std::max(calls.size(), expected.size());
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string logged = row < calls.size() ? calls[row] : "(no call)";
        const std::string wanted = row < expected.size() ? expected[row] : "(no call)";
        EXPECT_EQ(logged, wanted) << "call " << row + 1 << " of " << expected.size() << " expected";
    }
}

} // namespace fixtures
