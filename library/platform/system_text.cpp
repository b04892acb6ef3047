#include "platform/system_text.h"

#include "text/message_writer.h"

#include <utility>

namespace kelmira {

LocalText& LocalText::operator=(LocalText&& other) noexcept {
    LocalText moved(std::move(other));
    std::swap(text_, moved.text_);
    return *this;
}

LocalText::~LocalText() {
    if (text_ != nullptr) {
        LocalFree(text_);
    }
}

LocalText FetchSystemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    // With ALLOCATE_BUFFER the "buffer" argument is the place for the address of the text.
    // The address stays null unless the system set it; a code without text gives none.
    FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    return LocalText(text);
}

void CopySystemText(DWORD code, wchar_t (&reason)[kReasonCapacity]) {
    MessageWriter(reason, kReasonCapacity).Append(FetchSystemText(code).Get());
}

} // namespace kelmira
