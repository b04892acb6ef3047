#include "platform/system_text.h"

#include "platform/unique_handle.h"
#include "text/message_writer.h"

namespace kelmira {
namespace {

LocalText FetchSystemText(DWORD code) {
    LocalText text;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    // With ALLOCATE_BUFFER the "buffer" argument is the place for the address of the text.
    // The address stays null unless the system set it; a code without text gives none.
    FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<wchar_t*>(text.Put()), 0, nullptr);
    return text;
}

const wchar_t* TextOrEmpty(const LocalText& text) {
    return text.IsValid() ? text.Get() : L"";
}

} // namespace

void CopySystemText(DWORD code, wchar_t (&reason)[kReasonCapacity]) {
    MessageWriter(reason, kReasonCapacity).Append(TextOrEmpty(FetchSystemText(code)));
}

void WriteSystemText(wchar_t* message, DWORD code) {
    WriteMessage(message, TextOrEmpty(FetchSystemText(code)));
}

} // namespace kelmira
