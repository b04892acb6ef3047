/*
 * Compares a built report with the lines worked out from the input's bytes. CheckReport runs the
 * builder on a report that already holds text and compares outcomes first, because the expected
 * lines may be computed only for an input that makes a report. CheckLines then walks on from the
 * end of the earlier text, one expected line at a time, and must finish exactly at the end of the
 * report.
 */
#include "report_checks.h"

#include "report/bitmap_report.h"
#include "report/icon_report.h"

#include <cwchar>

namespace fuzzing {
namespace {

using fixtures::ExpectedLine;
using fixtures::Form;
using fixtures::Printed;

// True when the characters of `text` from `at` on are `piece`.
bool HoldsAt(const std::wstring& text, std::size_t at, const wchar_t* piece, std::size_t length) {
    return text.compare(at, length, piece, length) == 0;
}

} // namespace

const ReportRules kBitmapRules = {kelmira::report::BuildBitmapReport, fixtures::BitmapOutcome,
                                  fixtures::BitmapLines};
const ReportRules kIconRules = {kelmira::report::BuildIconReport, fixtures::IconOutcome,
                                fixtures::IconLines};

void CheckLines(const std::wstring& text, std::size_t start, const ExpectedLines& expected) {
    std::size_t at = start;
    for (const ExpectedLine& wanted : expected) {
        Require(at < text.size(), "the report has too few lines");
        // Stops at whichever of CR and LF comes first, so a stray LF inside a line ends it here
        // and fails the CR LF test below.
        const std::size_t end = text.find_first_of(L"\r\n", at);
        Require(end != std::wstring::npos, "the report ends without CR LF");
        Require(text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n',
                "a line ends in something other than CR LF");

        const std::size_t caption_length = std::wcslen(wanted.caption);
        const std::wstring value = Printed(wanted);
        // With the length settled first, a matching caption and value fill the line completely and
        // leave no room for extra characters.
        Require(end - at == caption_length + value.size(), "a line has the wrong length");
        Require(HoldsAt(text, at, wanted.caption, caption_length),
                wanted.form == Form::Separator ? "a separator line is not 36 asterisks"
                                               : "a caption differs");
        Require(HoldsAt(text, at + caption_length, value.c_str(), value.size()),
                "a line does not end in its value");
        at = end + 2;
    }
    // An empty list of expected lines passes only if nothing follows `start`.
    Require(at == text.size(), "the report has too many lines");
}

bool CheckReport(const ReportRules& rules, const std::uint8_t* bytes, std::size_t count) {
    const std::wstring earlier = L"an earlier report\r\n";
    std::wstring report = earlier;
    const kelmira::report::ReportOutcome outcome = rules.build(bytes, count, report);
    Require(outcome == rules.outcome(bytes, count), "wrong outcome");
    if (outcome != kelmira::report::ReportOutcome::Made) {
        Require(report == earlier, "a refused input changed the report");
        return false;
    }
    Require(report.compare(0, earlier.size(), earlier) == 0, "the earlier text was changed");
    CheckLines(report, earlier.size(), rules.lines(bytes));
    return true;
}

} // namespace fuzzing
