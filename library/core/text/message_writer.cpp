/*
 * Copies pieces at a running length and terminates after each one, so the buffer is a complete
 * string between calls. The first piece that does not fit sets a flag that turns later appends
 * into no-ops.
 */
#include "text/message_writer.h"

#include "text/message_capacity.h"

#include <cwchar>

namespace kelmira {
namespace {

bool IsHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

} // namespace

MessageWriter::MessageWriter(wchar_t* buffer, std::size_t capacity)
    : buffer_(buffer), capacity_(capacity) {
    buffer_[0] = L'\0';
}

MessageWriter& MessageWriter::Append(const wchar_t* text) {
    return Append(text, std::wcslen(text));
}

MessageWriter& MessageWriter::Append(const wchar_t* text, std::size_t length) {
    if (cut_) {
        return *this;
    }
    // Cannot wrap below zero while capacity_ is at least 1, since length_ stays at most capacity_
    // - 1. With capacity 256 and length 250, five more characters fit.
    const std::size_t room = capacity_ - 1 - length_;
    std::size_t taken = length;
    if (taken > room) {
        taken = room;
        cut_ = true;
        // Half a pair would show as a broken character.
        if (taken > 0 && IsHighSurrogate(text[taken - 1])) {
            --taken;
        }
    }
    std::wmemcpy(buffer_ + length_, text, taken);
    length_ += taken;
    buffer_[length_] = L'\0';
    return *this;
}

void WriteMessage(wchar_t* message, const wchar_t* text) {
    MessageWriter(message, kelmira::buffer_sizes::kMessageCapacity).Append(text);
}

} // namespace kelmira
