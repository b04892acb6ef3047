// Bounded writing of outcome texts into a caller's message buffer.
#pragma once

#include <cstddef>

namespace kelmira {

// Writes one text, built of pieces, from the first character of a buffer of `capacity`
// characters. The buffer is always terminated; a text that does not fit is cut to its first
// capacity - 1 characters, never between the two halves of a surrogate pair, and pieces after
// the cut are dropped.
class MessageWriter {
  public:
    MessageWriter(wchar_t* buffer, std::size_t capacity);
    MessageWriter(const MessageWriter&) = delete;
    MessageWriter& operator=(const MessageWriter&) = delete;

    MessageWriter& Append(const wchar_t* text);
    MessageWriter& Append(const wchar_t* text, std::size_t length);

    const wchar_t* Text() const { return buffer_; }

  private:
    wchar_t* buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    bool cut_ = false;
};

// Writes `text` alone into a message buffer of the interface's capacity
// (buffer_sizes::kMessageCapacity).
void WriteMessage(wchar_t* message, const wchar_t* text);

} // namespace kelmira
