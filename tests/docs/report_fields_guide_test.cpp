// The English field guide, docs/report-fields.md, names every line of both reports by its
// caption, character for character and in report order. The captions come from the worked
// examples' expected lines: each line without its value. The program reads the guide from the
// path that it is built with (KELMIRA_FIELD_GUIDE).
#include "expected_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// The file's bytes; nothing when it cannot be read.
std::optional<std::string> ReadBytes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// How many bytes the UTF-8 sequence that starts with `lead` takes; 0 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xC2) { // a continuation byte, or the lead of an overlong pair
        return 0;
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    return lead < 0xF5 ? 4 : 0;
}

// The text that UTF-8 bytes stand for; nothing when they are not UTF-8.
std::optional<std::wstring> FromUtf8(const std::string& bytes) {
    // The least code point of each length of sequence: a longer form is not UTF-8.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    std::wstring text;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const std::size_t length = SequenceLength(lead);
        if (length == 0 || bytes.size() - at < length) {
            return std::nullopt;
        }
        char32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t next = at + 1; next < at + length; ++next) {
            const auto byte = static_cast<unsigned char>(bytes[next]);
            if ((byte & 0xC0) != 0x80) {
                return std::nullopt;
            }
            code = code << 6 | (byte & 0x3Fu);
        }
        if (code < kLeast[length] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) {
            return std::nullopt;
        }
        text += static_cast<wchar_t>(code);
        at += length;
    }
    return text;
}

// `text` in UTF-8, for messages that a person reads.
std::string Utf8(const std::wstring& text) {
    // The marks of a lead byte, by how many continuation bytes follow it.
    static constexpr char32_t kLeadMarks[] = {0, 0xC0, 0xE0, 0xF0};
    std::string bytes;
    for (const wchar_t character : text) {
        const auto code = static_cast<char32_t>(character);
        const int continuations = code < 0x80 ? 0 : code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
        bytes += static_cast<char>(kLeadMarks[continuations] | code >> (6 * continuations));
        for (int shift = 6 * (continuations - 1); shift >= 0; shift -= 6) {
            bytes += static_cast<char>(0x80u | ((code >> shift) & 0x3Fu));
        }
    }
    return bytes;
}

// The guide's text, for a test that fails when there is none.
std::wstring ReadGuide() {
    const std::optional<std::string> bytes = ReadBytes(KELMIRA_FIELD_GUIDE);
    if (!bytes) {
        ADD_FAILURE() << "cannot read the field guide " << KELMIRA_FIELD_GUIDE;
        return L"";
    }
    const std::optional<std::wstring> text = FromUtf8(*bytes);
    if (!text) {
        ADD_FAILURE() << "the field guide " << KELMIRA_FIELD_GUIDE << " is not UTF-8";
        return L"";
    }
    return *text;
}

// A report line's caption: the line without its value, the decimal or hexadecimal digits at its
// end (the worked examples have no negative values). The separator line stays whole.
std::wstring Caption(const std::wstring& line) {
    const std::size_t end = line.find_last_not_of(L"0123456789abcdef");
    return line.substr(0, end + 1);
}

// Finds every caption, between backquotes as the guide writes them, one after the other in the
// guide's section that starts with `heading` and ends before the next section.
void ExpectCaptionsInOrder(const std::wstring& guide, const std::wstring& heading,
                           const std::vector<std::wstring>& lines) {
    const std::size_t start = guide.find(heading);
    ASSERT_NE(start, std::wstring::npos) << "no section " << Utf8(heading);
    const std::wstring section = guide.substr(start, guide.find(L"\n## ", start) - start);
    std::size_t position = 0;
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        const std::wstring quoted = L"`" + Caption(lines[number - 1]) + L"`";
        const std::size_t found = section.find(quoted, position);
        ASSERT_NE(found, std::wstring::npos)
            << "line " << number << ": the guide lacks " << Utf8(quoted)
            << " after the previous line's caption";
        position = found + quoted.size();
    }
}

// The guide is read as UTF-8 and only as UTF-8: a guide saved in another encoding fails rather
// than passing on whatever happens to match.
TEST(FieldGuide, IsReadAsUtf8Only) {
    const std::wstring text = L"a\u00E9\u30D5\U0001F600";
    const std::string bytes = "a\xC3\xA9\xE3\x83\x95\xF0\x9F\x98\x80";
    EXPECT_EQ(FromUtf8(bytes), text);
    EXPECT_EQ(Utf8(text), bytes);
    const char* const not_utf8[] = {
        "\x80",             // a continuation byte alone
        "\xC0\xAF",         // "/" in two bytes
        "\xE0\x80\xAF",     // "/" in three bytes
        "\xED\xA0\x80",     // a surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xE3\x83",         // cut short
        "\xE3\x41\x95",     // broken by a letter
    };
    for (const char* sequence : not_utf8) {
        EXPECT_FALSE(FromUtf8(sequence).has_value())
            << "taken as UTF-8: the " << std::strlen(sequence) << " bytes starting with "
            << unsigned{static_cast<unsigned char>(sequence[0])};
    }
}

TEST(FieldGuide, NamesEveryBitmapReportLineInOrder) {
    const std::wstring guide = ReadGuide();
    ASSERT_FALSE(guide.empty()) << "the guide has no text";
    ExpectCaptionsInOrder(guide, L"## Bitmap report", fixtures::WorkedExampleBitmapLines());
}

TEST(FieldGuide, NamesEveryIconReportLineInOrder) {
    const std::wstring guide = ReadGuide();
    ASSERT_FALSE(guide.empty()) << "the guide has no text";
    ExpectCaptionsInOrder(guide, L"## Icon report", fixtures::WorkedExampleIconLines());
}

} // namespace
