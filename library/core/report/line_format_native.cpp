// The line formatter for native builds (core tests, fuzz targets), which have no wsprintfW. It
// knows only the conversions that the report formats use and prints them as wsprintfW does on
// Windows: "%d" and "%ld" a signed 32-bit decimal (long is 32 bits there, whatever it is here),
// "%u" an unsigned decimal, "%x" lower-case hexadecimal. A "0" flag without a width adds nothing;
// widths and other conversions are not supported, and their characters are copied as they stand.
#include "report/line_format.h"

#include <cstddef>

namespace kelmira::report {
namespace {

// Writes into the line buffer and never past its last character, which the terminator keeps.
class LineWriter {
  public:
    explicit LineWriter(wchar_t (&line)[kLineCapacity]) : line_(line) {}

    bool IsFull() const { return length_ == kLineCapacity - 1; }
    void Put(wchar_t c) {
        if (!IsFull()) {
            line_[length_++] = c;
        }
    }
    int Finish() {
        line_[length_] = L'\0';
        return static_cast<int>(length_);
    }

  private:
    wchar_t (&line_)[kLineCapacity];
    std::size_t length_ = 0;
};

// Puts the digits of `magnitude` in `base`, most significant first.
void PutDigits(LineWriter& out, std::uint32_t magnitude, std::uint32_t base) {
    wchar_t digits[32];
    std::size_t count = 0;
    do {
        digits[count++] = L"0123456789abcdef"[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    while (count > 0) {
        out.Put(digits[--count]);
    }
}

// Puts one conversion whose letter is `conversion`; returns false for a letter it does not know.
bool PutConversion(LineWriter& out, wchar_t conversion, std::uint32_t value) {
    switch (conversion) {
    case L'd': {
        const bool negative = (value & 0x80000000u) != 0;
        if (negative) {
            out.Put(L'-');
        }
        PutDigits(out, negative ? 0u - value : value, 10);
        return true;
    }
    case L'u':
        PutDigits(out, value, 10);
        return true;
    case L'x':
        PutDigits(out, value, 16);
        return true;
    default:
        return false;
    }
}

} // namespace

int FormatLineNative(wchar_t (&line)[kLineCapacity], const wchar_t* format, std::uint32_t value) {
    LineWriter out(line);
    const wchar_t* next = format;
    while (*next != L'\0' && !out.IsFull()) {
        if (*next != L'%') {
            out.Put(*next++);
            continue;
        }
        // A conversion: "%", an optional "0" flag, an optional "l", the letter.
        const wchar_t* letter = next + 1;
        if (*letter == L'0') {
            ++letter;
        }
        if (*letter == L'l') {
            ++letter;
        }
        if (PutConversion(out, *letter, value)) {
            next = letter + 1;
        } else {
            // Not a conversion of the reports: the "%" stands for itself.
            out.Put(*next++);
        }
    }
    return out.Finish();
}

} // namespace kelmira::report
