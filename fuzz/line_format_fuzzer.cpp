// The native line formatter: bounded on any format, and on the formats of the reports (a text
// with one conversion) the same text as the C library's formatter with wsprintfW's argument
// types, cut to the line buffer.
//
// Input: the value (4 bytes, little-endian), a chooser byte (conversion and where it stands),
// then the text, one character a byte (bytes from 0x80 on stand for characters from U+3000 on).
#include "report_checks.h"

#include "report/line_format.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

using kelmira::report::FormatLine;
using kelmira::report::kLineCapacity;

namespace {

using fuzzing::Require;

wchar_t CharacterOf(std::uint8_t byte) {
    return byte < 0x80 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(0x3000 + byte);
}

// Any text as the format: nothing written past the buffer, the count that was written.
void CheckBounded(const std::wstring& format, std::uint32_t value) {
    wchar_t line[kLineCapacity];
    const int length = FormatLine(line, format.c_str(), value);
    Require(length >= 0 && length < kLineCapacity, "the count runs past the line buffer");
    Require(std::wcslen(line) == static_cast<std::size_t>(length), "the count is not the length");
}

// What wsprintfW prints for `format`, whose one conversion is `conversion`: "%d" and "%ld" take
// a 32-bit int on Windows, "%u" and "%0x" an unsigned one.
std::wstring Reference(const std::wstring& format, int conversion, std::uint32_t value) {
    std::wstring printed(format.size() + 16, L'\0');
    int length = -1;
    switch (conversion) {
    case 0:
        length = std::swprintf(&printed[0], printed.size(), format.c_str(),
                               static_cast<int>(static_cast<std::int32_t>(value)));
        break;
    case 1:
        length = std::swprintf(&printed[0], printed.size(), format.c_str(),
                               static_cast<long>(static_cast<std::int32_t>(value)));
        break;
    default:
        length = std::swprintf(&printed[0], printed.size(), format.c_str(),
                               static_cast<unsigned>(value));
        break;
    }
    Require(length >= 0, "the reference formatter failed");
    printed.resize(static_cast<std::size_t>(length));
    if (printed.size() > kLineCapacity - 1) {
        printed.resize(kLineCapacity - 1);
    }
    return printed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t count) {
    if (count < 5) {
        return 0;
    }
    const std::uint32_t value = fuzzing::Field(bytes, 0, 4);
    const std::uint8_t chooser = bytes[4];

    std::wstring raw;
    for (std::size_t i = 5; i < count && bytes[i] != 0; ++i) {
        raw.push_back(CharacterOf(bytes[i]));
    }
    CheckBounded(raw, value);

    // The same text without its own conversions, with one of the reports' put into it.
    const wchar_t* const kConversions[] = {L"%d", L"%ld", L"%u", L"%0x"};
    const int conversion = chooser % std::size(kConversions);
    std::wstring format;
    for (std::size_t i = 5; i < count; ++i) {
        const wchar_t c = CharacterOf(bytes[i]);
        format.push_back(c == L'%' || c == L'\0' ? L'#' : c);
    }
    const std::size_t position = std::min<std::size_t>(chooser / 4u, format.size());
    format.insert(position, kConversions[conversion]);

    wchar_t line[kLineCapacity];
    const int length = FormatLine(line, format.c_str(), value);
    Require(std::wstring(line, static_cast<std::size_t>(length)) ==
                Reference(format, conversion, value),
            "the line differs from the reference");
    return 0;
}
