/*
 * Logs the platform calls of SubKelmira.dll by putting recorders into its import slots for as long
 * as a PlatformCallLog lives. A recorder gets its answer from the real function or from the
 * script, then hands Write a lambda that turns arguments and answer into a line. The recorders are
 * plain functions with Windows signatures and no room for a context argument, so they share two
 * globals: g_real for the real addresses and g_session for the current log. Lines are built at the
 * moment of the call, so a test gives its names first, then calls the library, then reads the log.
 */
#include "platform_call_log.h"

#include "stand_ins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>

namespace fixtures {

// The flag goes with the values, which the recorder ignores without it. FileSizeAnswer(3, 1, 0)
// claims 1 * 2^32 + 3 = 4294967299 bytes, however small the file on disk is.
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

// Converts the stretches between zeros one at a time. For a, zero, b the first pass adds "a" and
// the two characters \0, the second adds "b" and returns. A text that ends in a zero leaves a last
// stretch of length 0, which is skipped because WideCharToMultiByte fails on that length.
std::string Utf8(const std::wstring& text) {
    std::string utf8;
    std::size_t start = 0;
    for (;;) {
        // Without a further zero, find returns npos; min turns it into the text's size, which also
        // ends the loop below.
        const std::size_t end = std::min(text.find(L'\0', start), text.size());
        const int length = static_cast<int>(end - start);
        if (length > 0) {
            // The first call only measures: with an explicit length the byte count includes no
            // terminator, so the piece gets exactly its own bytes.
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

// Lower-case digits without padding, so 0xFFFF reads "0xffff". Zero reads "0x0", which suits flags
// and codes; Address writes "null" for it instead.
std::string Hex(ULONG_PTR value) {
    std::ostringstream digits;
    digits << "0x" << std::hex << value;
    return digits.str();
}

std::string Decimal(long long value) {
    return std::to_string(value);
}

// A BOOL is an int, so an answer such as 2 is written as "2" and not passed off as TRUE.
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
    // In a list with its end, length counts what stands before the closing pair, and two more
    // characters take in both zeros. For a, zero, b, zero, zero it is 3; five characters are
    // copied and shown as a\0b\0\0.
    return "\"" + Utf8(std::wstring(list, length + 2)) + "\"";
}

// The real functions, at the addresses that the library's import slots held.
struct RealFunctions {
    // decltype takes the calling convention along with the signature, so the compiler checks the
    // recorders' calls through these pointers.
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

// What one log gathers. It stays at one address while the log lives, since g_session points at it.
struct PlatformCallLog::Session {
    ScriptedAnswers answers;
    std::vector<std::string> calls;
    std::vector<DialogSeen> dialogs;
    std::vector<std::pair<ULONG_PTR, std::string>> value_names;
    std::vector<std::pair<std::wstring, std::string>> text_names;
    int texts_given = 0;
    std::unique_ptr<support::StandIns> stand_ins;

    // The latest name given to a value, so that an address the system hands out again gets the
    // name of its new use.
    std::string Value(ULONG_PTR value) const {
        // Searching from the back meets the newest entry first. Entries stay after a handle is
        // closed or a text freed, so CloseHandle and LocalFree, whose lines are written after the
        // real call, still find the name. Only the number is compared; the address is never
        // followed.
        const auto named = std::find_if(value_names.rbegin(), value_names.rend(),
                                        [&](const auto& name) { return name.first == value; });
        return named != value_names.rend() ? named->second : Address(value);
    }
    template <typename T> std::string Value(T* pointer) const {
        return Value(reinterpret_cast<ULONG_PTR>(pointer));
    }
    // Tested first because the plain value would print as 8 or 16 hexadecimal f digits, depending
    // on the architecture.
    std::string Handle(HANDLE handle) const {
        return handle == INVALID_HANDLE_VALUE ? "INVALID_HANDLE_VALUE" : Value(handle);
    }
    // Compares contents, not addresses, so a copy of a named text gets the name too. Unlike with
    // values, the first matching name wins. Null is kept out of the comparison, which would read
    // through it.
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

using Session = PlatformCallLog::Session;

// The log whose stand-ins are in place. They see the calls of its thread only: another thread's
// go straight to the real functions.
Session* g_session = nullptr;

// Writes the line that `line` makes of the session; the last-error code stays as the call left
// it.
template <typename Line> void Write(Line line) {
    // Declared before the line is built, and so destroyed after it is stored: the conversions and
    // allocations in between may change the code that the library asks for next.
    const support::LastErrorKept kept;
    g_session->calls.push_back(line(*g_session));
}

// The stand-ins. Each calls the real function first (or gives its scripted answer) and writes
// its line after.

void WINAPI RecordSetLastError(DWORD code) {
    // Here the line comes first, so that the real call is the last thing to touch the code.
    Write([&](Session&) { return "SetLastError(" + Decimal(code) + ")"; });
    g_real.set_last_error(code);
}

DWORD WINAPI RecordGetLastError() {
    const DWORD code = g_real.get_last_error();
    Write([&](Session&) { return "GetLastError() -> " + Decimal(code); });
    return code;
}

HANDLE WINAPI RecordCreateFileW(LPCWSTR path, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD attributes,
                                HANDLE model) {
    const HANDLE file =
        g_real.create_file(path, access, share, security, disposition, attributes, model);
    Write([&](Session& session) {
        if (file != INVALID_HANDLE_VALUE) {
            // Named before the line is put together, so that the answer already reads "-> file". A
            // failed open names nothing, and a second file opened under the same log is called
            // "file" as well.
            session.value_names.emplace_back(reinterpret_cast<ULONG_PTR>(file), "file");
        }
        return "CreateFileW(" + session.Text(path) + ", " + Hex(access) + ", " + Hex(share) + ", " +
               session.Value(security) + ", " + Decimal(disposition) + ", " + Hex(attributes) +
               ", " + session.Handle(model) + ") -> " + session.Handle(file);
    });
    return file;
}

DWORD WINAPI RecordGetFileSize(HANDLE file, LPDWORD high) {
    // What the place for the high part held before the call.
    const DWORD high_before = high != nullptr ? *high : 0;
    DWORD low = 0;
    if (g_session->answers.scripts_file_size) {
        const ScriptedAnswers::FileSize& answer = g_session->answers.file_size;
        if (high != nullptr) {
            *high = answer.high;
        }
        // This call leaves through the test's own import, not the library's slot, so it writes no
        // line. The code is set even when it is 0: with a low part of all ones, only the code
        // tells a failure from a size.
        SetLastError(answer.error);
        low = answer.low;
    } else {
        low = g_real.get_file_size(file, high);
    }
    // With FileSizeAnswer(3, 1, 0) and a high part of 0 beforehand, this gives "GetFileSize(file,
    // &high = 0) -> 3, high 1". Both mentions of the high part go when the caller passes null.
    Write([&](Session& session) {
        return "GetFileSize(" + session.Handle(file) + ", " +
               (high != nullptr ? "&high = " + Decimal(high_before) : std::string("null")) +
               ") -> " + LowPart(low) +
               (high != nullptr ? ", high " + Decimal(*high) : std::string());
    });
    return low;
}

BOOL WINAPI RecordReadFile(HANDLE file, LPVOID block, DWORD count, LPDWORD read,
                           LPOVERLAPPED overlapped) {
    BOOL result = FALSE;
    if (g_session->answers.scripts_read_error) {
        // Neither the block nor the count is written, and the result stays FALSE.
        SetLastError(g_session->answers.read_error);
    } else {
        result = g_real.read_file(file, block, count, read, overlapped);
    }
    // The count is shown only after success; a scripted failure never stores one, so the variable
    // would show whatever it held before.
    Write([&](Session& session) {
        return "ReadFile(" + session.Handle(file) + ", " + (block != nullptr ? "block" : "null") +
               ", " + Decimal(count) + ", " + (read != nullptr ? "&read" : "null") + ", " +
               session.Value(overlapped) + ") -> " + Bool(result) +
               (result && read != nullptr ? ", read " + Decimal(*read) : std::string());
    });
    return result;
}

BOOL WINAPI RecordCloseHandle(HANDLE handle) {
    const BOOL result = g_real.close_handle(handle);
    Write([&](Session& session) {
        return "CloseHandle(" + session.Handle(handle) + ") -> " + Bool(result);
    });
    return result;
}

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the place for the address of the
// text that the system allocates; the line shows what that place held before the call.
DWORD WINAPI RecordFormatMessageW(DWORD flags, LPCVOID source, DWORD code, DWORD language,
                                  LPWSTR buffer, DWORD size, va_list* arguments) {
    const bool allocates = (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
    wchar_t* place_before = nullptr;
    if (allocates && buffer != nullptr) {
        // With this flag the buffer, though typed as text, points at a pointer. Copying the bytes
        // reads that pointer without treating it as characters.
        std::memcpy(&place_before, buffer, sizeof(place_before));
    }
    const DWORD result =
        g_real.format_message(flags, source, code, language, buffer, size, arguments);
    Write([&](Session& session) {
        std::string place = "buffer";
        std::string answer = Decimal(result);
        if (buffer == nullptr) {
            place = "null";
        } else if (allocates) {
            // The old value is looked up before the new text is named below; otherwise a stale
            // address that the system hands out again would appear under the new name.
            place = "&text = " + session.Value(place_before);
            wchar_t* text = nullptr;
            std::memcpy(&text, buffer, sizeof(text));
            if (result != 0 && text != nullptr) {
                // The name takes the place of the character count in the line. The counter moves
                // only when a text was really given, so the first is "text#1"; a failed call shows
                // 0.
                answer = "text#" + std::to_string(++session.texts_given);
                session.value_names.emplace_back(reinterpret_cast<ULONG_PTR>(text), answer);
            }
        }
        return "FormatMessageW(" + Hex(flags) + ", " + session.Value(source) + ", " +
               Decimal(code) + ", " + Hex(language) + ", " + place + ", " + Decimal(size) + ", " +
               session.Value(arguments) + ") -> " + answer;
    });
    return result;
}

HLOCAL WINAPI RecordLocalFree(HLOCAL memory) {
    // LocalFree returns null on success, giving "LocalFree(text#1) -> null". On failure it returns
    // the handle it was given, which would show as "-> text#1".
    const HLOCAL result = g_real.local_free(memory);
    Write([&](Session& session) {
        return "LocalFree(" + session.Value(memory) + ") -> " + session.Value(result);
    });
    return result;
}

BOOL WINAPI RecordGetOpenFileNameW(LPOPENFILENAMEW dialog) {
    // The scripted dialog, like its line, leaves the last-error code alone.
    BOOL result = FALSE;
    // The whole scripted dialog runs inside Write, under its keeping of the last-error code. The
    // result is captured by reference, so it is settled both for the line and for the return.
    Write([&](Session& session) {
        if (dialog != nullptr) {
            // Taken before the choice is copied in, so that the file text shows what the library
            // left in the buffer and not the answer.
            session.dialogs.push_back({*dialog, QuotedList(dialog->lpstrFilter),
                                       Quoted(dialog->lpstrFile), Quoted(dialog->lpstrTitle)});
            // As the dialog does: a choice that does not fit the buffer is no choice.
            const std::wstring& chosen = session.answers.chosen_file;
            // The strict comparison leaves room for the closing zero: with nMaxFile at 260, a path
            // of 259 characters fits and one of 260 does not.
            if (!chosen.empty() && dialog->lpstrFile != nullptr &&
                chosen.size() < dialog->nMaxFile) {
                std::copy(chosen.c_str(), chosen.c_str() + chosen.size() + 1, dialog->lpstrFile);
                result = TRUE;
            }
        }
        return "GetOpenFileNameW(" + std::string(dialog != nullptr ? "description" : "null") +
               ") -> " + Bool(result);
    });
    return result;
}

DWORD WINAPI RecordCommDlgExtendedError() {
    // Comes from the script alone, since no real dialog ran whose error the system could report.
    const DWORD code = g_session->answers.dialog_error;
    Write([&](Session&) { return "CommDlgExtendedError() -> " + Hex(code); });
    return code;
}

BOOL WINAPI RecordMessageBeep(UINT type) {
    const BOOL result = g_real.message_beep(type);
    Write([&](Session&) { return "MessageBeep(" + Decimal(type) + ") -> " + Bool(result); });
    return result;
}

LRESULT WINAPI RecordSendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const std::map<UINT, LRESULT>& scripted = g_session->answers.message_answers;
    const auto answered = scripted.find(message);
    // The real function runs only when the message has no scripted answer, so a made-up window
    // value stays away from the system as long as its messages are scripted. The lookup goes by
    // message alone, whatever the window.
    const LRESULT answer = answered != scripted.end()
                               ? answered->second
                               : g_real.send_message(window, message, wparam, lparam);
    Write([&](Session& session) {
        // The parameter may be a number or an address, depending on the message. Zero is therefore
        // written as 0x0 and not "null"; other values are looked up among the names.
        const auto lparam_bits = static_cast<ULONG_PTR>(lparam);
        return "SendMessageW(" + session.Value(window) + ", " + Hex(message) + ", " + Hex(wparam) +
               ", " + (lparam_bits == 0 ? "0x0" : session.Value(lparam_bits)) + ") -> " +
               Decimal(answer);
    });
    return answer;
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
    session_->answers = std::move(answers);
    session_->calls.reserve(64);
    g_session = session_.get();
    // GetModuleHandleW finds only a library that is already loaded, and does not keep it loaded. A
    // row ties an import name to its recorder and to the g_real member for the real address;
    // another function needs all three.
    session_->stand_ins = std::make_unique<support::StandIns>(
        GetModuleHandleW(L"SubKelmira.dll"),
        std::vector<support::StandIn>{
            {"SetLastError", &RecordSetLastError, g_real.set_last_error},
            {"GetLastError", &RecordGetLastError, g_real.get_last_error},
            {"CreateFileW", &RecordCreateFileW, g_real.create_file},
            {"GetFileSize", &RecordGetFileSize, g_real.get_file_size},
            {"ReadFile", &RecordReadFile, g_real.read_file},
            {"CloseHandle", &RecordCloseHandle, g_real.close_handle},
            {"FormatMessageW", &RecordFormatMessageW, g_real.format_message},
            {"LocalFree", &RecordLocalFree, g_real.local_free},
            {"GetOpenFileNameW", &RecordGetOpenFileNameW, g_real.get_open_file_name},
            {"CommDlgExtendedError", &RecordCommDlgExtendedError, g_real.comm_dlg_extended_error},
            {"MessageBeep", &RecordMessageBeep, g_real.message_beep},
            {"SendMessageW", &RecordSendMessageW, g_real.send_message}});
}

PlatformCallLog::~PlatformCallLog() {
    // The slots point back at the real functions before the log goes.
    session_->stand_ins.reset();
    // A log that was refused in the constructor must leave the first log's session in place.
    // Clearing comes after the slots are restored, since a recorder called without a session would
    // follow a null pointer.
    if (g_session == session_.get()) {
        g_session = nullptr;
    }
}

const std::vector<std::string>& PlatformCallLog::Unpatched() const {
    // Static, so that the returned reference outlives the call. A refused log also answers with
    // this empty list, which then says nothing about the slots.
    static const std::vector<std::string> none;
    return session_->stand_ins ? session_->stand_ins->Unpatched() : none;
}

// Affects only lines written from now on. Naming the same value again overrides the earlier name.
void PlatformCallLog::NameValue(const void* value, const std::string& name) {
    session_->value_names.emplace_back(reinterpret_cast<ULONG_PTR>(value), name);
}

void PlatformCallLog::NameText(const std::wstring& text, const std::string& name) {
    session_->text_names.emplace_back(text, name);
}

// A reference to the live list: it grows with further calls and ends with the log.
const std::vector<std::string>& PlatformCallLog::Calls() const {
    return session_->calls;
}

// The quoted texts are copies, but the pointers inside a description still lead to the caller's
// memory and are good only while that lasts.
const std::vector<DialogSeen>& PlatformCallLog::Dialogs() const {
    return session_->dialogs;
}

void ExpectCalls(const std::vector<std::string>& calls, const std::vector<std::string>& expected) {
    // Running to the longer list reports missing and surplus calls alike. With three logged and
    // two expected, the third row compares the extra line with "(no call)" under "call 3 of 2
    // expected".
    const std::size_t rows = std::max(calls.size(), expected.size());
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string logged = row < calls.size() ? calls[row] : "(no call)";
        const std::string wanted = row < expected.size() ? expected[row] : "(no call)";
        EXPECT_EQ(logged, wanted) << "call " << row + 1 << " of " << expected.size() << " expected";
    }
}

} // namespace fixtures
