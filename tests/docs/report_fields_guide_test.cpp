// The English field guide, docs/report-fields.md, names every line of both reports by its
// caption, character for character and in report order. The captions come from the worked
// examples' expected lines: each line without its value. The guide's bytes are a resource of this
// program, built in from docs/.
#include "field_guide_resource.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The guide's bytes as the program holds them; empty when it holds none.
std::string GuideBytes() {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_FIELD_GUIDE), RT_RCDATA);
    if (found == nullptr) {
        return {};
    }
    const auto* data = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    return std::string(data, SizeofResource(nullptr, found));
}

// The guide's text, or an empty text when the program holds none.
std::wstring ReadGuide() {
    const std::string bytes = GuideBytes();
    if (bytes.empty()) {
        return L"";
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                           int(bytes.size()), nullptr, 0);
    // A length from the system is never negative.
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), text.data(),
                        length);
    return text;
}

// `text` in UTF-8, for messages that a person reads.
std::string Utf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), length, nullptr,
                        nullptr);
    return bytes;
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

TEST(FieldGuide, NamesEveryBitmapReportLineInOrder) {
    const std::wstring guide = ReadGuide();
    ASSERT_FALSE(guide.empty()) << "the program holds no field guide";
    ExpectCaptionsInOrder(guide, L"## Bitmap report", fixtures::WorkedExampleBitmapLines());
}

TEST(FieldGuide, NamesEveryIconReportLineInOrder) {
    const std::wstring guide = ReadGuide();
    ASSERT_FALSE(guide.empty()) << "the program holds no field guide";
    ExpectCaptionsInOrder(guide, L"## Icon report", fixtures::WorkedExampleIconLines());
}

} // namespace
