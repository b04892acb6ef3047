#include "report_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>

namespace fuzzing {
namespace {

const std::wstring kSeparator(36, L'*');

std::wstring Printed(const ExpectedLine& line) {
    switch (line.form) {
    case Form::Signed:
        return std::to_wstring(static_cast<std::int32_t>(line.value));
    case Form::Unsigned:
        return std::to_wstring(line.value);
    case Form::Hex: {
        wchar_t digits[16];
        std::swprintf(digits, std::size(digits), L"%x", static_cast<unsigned>(line.value));
        return digits;
    }
    case Form::Separator:
        break;
    }
    return kSeparator;
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "report check failed: %s\n", what);
        std::abort();
    }
}

std::uint32_t Field(const std::uint8_t* bytes, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i > 0; --i) {
        value = value << 8 | bytes[offset + i - 1];
    }
    return value;
}

void ExpectSeparator(ExpectedLines& lines) {
    lines.push_back({Form::Separator, 0});
}

void ExpectValue(ExpectedLines& lines, Form form, std::uint32_t value) {
    lines.push_back({form, value});
}

void ExpectInfoHeaderBlock(ExpectedLines& lines, const std::uint8_t* header) {
    // Offset and width of each field, in the order of the header; all print signed.
    constexpr std::size_t kFields[][2] = {{0, 4},  {4, 4},  {8, 4},  {12, 2}, {14, 2}, {16, 4},
                                          {20, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 4}};
    for (const auto& field : kFields) {
        ExpectValue(lines, Form::Signed, Field(header, field[0], field[1]));
    }
}

std::vector<std::wstring> CheckLines(const std::wstring& text, const ExpectedLines& expected) {
    std::vector<std::wstring> captions;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(L"\r\n", start);
        Require(end != std::wstring::npos, "the report ends without CR LF");
        Require(text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n',
                "a line ends in something other than CR LF");
        Require(captions.size() < expected.size(), "the report has too many lines");

        const std::wstring line = text.substr(start, end - start);
        const ExpectedLine& wanted = expected[captions.size()];
        const std::wstring value = Printed(wanted);
        if (wanted.form == Form::Separator) {
            Require(line == value, "a separator line is not 36 asterisks");
            captions.emplace_back();
        } else {
            Require(EndsWith(line, value), "a line does not end in its value");
            Require(line.size() > value.size(), "a line has no caption");
            captions.push_back(line.substr(0, line.size() - value.size()));
        }
        start = end + 2;
    }
    Require(captions.size() == expected.size(), "the report has too few lines");
    return captions;
}

std::vector<std::wstring> CheckReport(const ReportRules& rules, const std::uint8_t* bytes,
                                      std::size_t count) {
    const std::wstring earlier = L"an earlier report\r\n";
    std::wstring report = earlier;
    const kelmira::report::ReportOutcome outcome = rules.build(bytes, count, report);
    Require(outcome == rules.outcome(bytes, count), "wrong outcome");
    if (outcome != kelmira::report::ReportOutcome::Made) {
        Require(report == earlier, "a refused input changed the report");
        return {};
    }
    Require(report.compare(0, earlier.size(), earlier) == 0, "the earlier text was changed");
    return CheckLines(report.substr(earlier.size()), rules.lines(bytes));
}

} // namespace fuzzing
