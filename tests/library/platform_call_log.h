// The platform calls that SubKelmira.dll makes, as a log of lines. While a log lives, each
// platform function of the library's file, error, dialog and status-bar requests is reached
// through a stand-in of the same type in the library's import slot (stand_ins.h): the stand-in
// writes the call as one line, its arguments and its answer, in the order the calls are made, and
// answers it with the real function (called through the address the slot held) or with a scripted
// answer.
//
// The lines name what the test knows by name rather than print numbers that change from run to
// run: "file" is the handle that CreateFileW gave, "text#1" the first text that FormatMessageW
// gave, "block" the buffer that ReadFile read into; the test names the rest (NameValue,
// NameText). Numbers are decimal, flags and messages hexadecimal.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fixtures {

// Answers that the stand-ins give instead of the system's.
struct ScriptedAnswers {
    // GetFileSize: the low part it returns, the high part it stores and the last-error code it
    // leaves. Unscripted, the system answers.
    struct FileSize {
        DWORD low;
        DWORD high;
        DWORD error;
    };
    bool scripts_file_size = false;
    FileSize file_size = {};

    // ReadFile fails with this last-error code and reads nothing. Unscripted, the system reads.
    bool scripts_read_error = false;
    DWORD read_error = 0;

    // GetOpenFileNameW never shows the real dialog, which would wait for a person: it writes this
    // path into the dialog's file buffer and returns TRUE, or, when it is empty, returns FALSE as
    // a dismissed or failed dialog does.
    std::wstring chosen_file;
    // What CommDlgExtendedError answers: 0 for a dismissed dialog, else the dialog's error.
    DWORD dialog_error = 0;

    // SendMessageW's answer, by message; a message not named here goes to the window.
    std::map<UINT, LRESULT> message_answers;
};

ScriptedAnswers FileSizeAnswer(DWORD low, DWORD high, DWORD error);
ScriptedAnswers ReadFails(DWORD error);

// What GetOpenFileNameW was given, taken as it stood when the call came: the description and the
// texts it points at, each quoted (zero characters inside shown as \0), or "null".
struct DialogSeen {
    OPENFILENAMEW description;
    std::string filter; // the whole list, up to and including the zero that ends it
    std::string file;   // the text in the file buffer
    std::string title;
};

class PlatformCallLog {
  public:
    explicit PlatformCallLog(ScriptedAnswers answers = {});
    ~PlatformCallLog();
    PlatformCallLog(const PlatformCallLog&) = delete;
    PlatformCallLog& operator=(const PlatformCallLog&) = delete;

    // The functions whose stand-in is not in place, since the library imports none of that name.
    const std::vector<std::string>& Unpatched() const;

    // Wherever a call passes this handle, window or address, the log writes `name`.
    void NameValue(const void* value, const std::string& name);
    // Wherever a call passes a text of this content, the log writes `name`.
    void NameText(const std::wstring& text, const std::string& name);

    // One line a call, in the order made; calls from other threads are not written.
    const std::vector<std::string>& Calls() const;
    const std::vector<DialogSeen>& Dialogs() const;

    struct Session;

  private:
    std::unique_ptr<Session> session_;
};

// Compares the logged calls with the expected ones line by line, naming the call where they part.
void ExpectCalls(const std::vector<std::string>& calls, const std::vector<std::string>& expected);

// UTF-8 of a wide text, for the log's lines; zero characters inside are shown as \0.
std::string Utf8(const std::wstring& text);
// "null", or the address in hexadecimal.
std::string Address(ULONG_PTR value);
template <typename T> std::string Address(T* pointer) {
    return Address(reinterpret_cast<ULONG_PTR>(pointer));
}

} // namespace fixtures
