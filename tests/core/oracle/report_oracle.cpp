#include "report_oracle.h"

#include "report_rules.h"

#include <algorithm>
#include <string>

namespace fixtures {
namespace {

using kelmira::report::ReportOutcome;

// The report that `lines` stand for, each line ending in CR LF.
std::wstring Text(const ExpectedLines& lines) {
    std::wstring text;
    for (const ExpectedLine& line : lines) {
        text += line.caption;
        text += Printed(line);
        text += L"\r\n";
    }
    return text;
}

// The line of `text` that holds the character at `at`, without its line end.
std::wstring LineAround(const std::wstring& text, std::size_t at) {
    const std::size_t previous_end = at == 0 ? std::wstring::npos : text.rfind(L'\n', at - 1);
    const std::size_t start = previous_end == std::wstring::npos ? 0 : previous_end + 1;
    return text.substr(start, text.find_first_of(L"\r\n", start) - start);
}

// Line ends among the first `length` characters of `text`.
std::size_t LineEnds(const std::wstring& text, std::size_t length) {
    return static_cast<std::size_t>(
        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), L'\n'));
}

} // namespace

// The rules read every field in place: only bytes that make a report hold them all.
std::wstring ExpectedBitmapReport(const Bytes& bytes) {
    if (BitmapOutcome(bytes.data(), bytes.size()) != ReportOutcome::Made) {
        ADD_FAILURE() << "these " << bytes.size() << " bytes make no bitmap report";
        return std::wstring();
    }
    return Text(BitmapLines(bytes.data()));
}

std::wstring ExpectedIconReport(const Bytes& bytes) {
    if (IconOutcome(bytes.data(), bytes.size()) != ReportOutcome::Made) {
        ADD_FAILURE() << "these " << bytes.size() << " bytes make no icon report";
        return std::wstring();
    }
    return Text(IconLines(bytes.data()));
}

::testing::AssertionResult SameReport(const std::wstring& actual, const std::wstring& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    const std::size_t shorter = std::min(actual.size(), expected.size());
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(shorter),
                      expected.begin())
            .first -
        actual.begin());
    return ::testing::AssertionFailure()
           << "line " << LineEnds(expected, at) + 1 << " differs\n  expected: \""
           << LineAround(expected, at) << "\"\n  actual:   \"" << LineAround(actual, at) << "\"\n("
           << LineEnds(actual, actual.size()) << " line ends where "
           << LineEnds(expected, expected.size()) << " were expected)";
}

} // namespace fixtures
