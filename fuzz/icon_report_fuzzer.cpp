// Any bytes through the icon report builder: refused exactly when the directory or an image's
// information header runs past the end, and otherwise 7 + 29 x idCount lines that print the
// directory's and the headers' values.
#include "report_checks.h"
#include "seeds.h"

#include "report/icon_report.h"

using kelmira::report::BuildIconReport;
using kelmira::report::ReportOutcome;

namespace {

using namespace fuzzing;

constexpr std::size_t kHeaderLines = 5;
constexpr std::size_t kSectionLines = 29;

std::size_t EntryOffset(std::size_t index) {
    return 6 + 16 * index;
}

ReportOutcome ExpectedOutcome(const std::uint8_t* bytes, std::size_t count) {
    if (count < 6) {
        return ReportOutcome::Truncated;
    }
    const std::size_t entries = Field(bytes, 4, 2);
    if (EntryOffset(entries) > count) {
        return ReportOutcome::Truncated;
    }
    for (std::size_t index = 0; index < entries; ++index) {
        const std::uint64_t header_end =
            std::uint64_t{Field(bytes, EntryOffset(index) + 12, 4)} + 40;
        if (header_end > count) {
            return ReportOutcome::Truncated;
        }
    }
    return ReportOutcome::Made;
}

ExpectedLines ExpectedReport(const std::uint8_t* bytes) {
    const std::size_t entries = Field(bytes, 4, 2);
    ExpectedLines lines;
    ExpectValue(lines, Form::Signed, 6);
    ExpectSeparator(lines);
    for (std::size_t offset : {0, 2, 4}) {
        ExpectValue(lines, Form::Signed, Field(bytes, offset, 2));
    }
    std::uint64_t total = 6;
    for (std::size_t index = 0; index < entries; ++index) {
        const std::uint8_t* entry = bytes + EntryOffset(index);
        const std::uint32_t pixels = std::uint32_t{entry[0]} * entry[1];
        total += 16 + pixels * 3 + pixels / 8;

        ExpectSeparator(lines);
        ExpectValue(lines, Form::Signed, static_cast<std::uint32_t>(index + 1));
        ExpectValue(lines, Form::Signed, 16);
        ExpectSeparator(lines);
        // Offset and width of each field of the entry, in order.
        constexpr std::size_t kEntryFields[][2] = {{0, 1}, {1, 1}, {2, 1}, {3, 1},
                                                   {4, 2}, {6, 2}, {8, 4}, {12, 4}};
        for (const auto& field : kEntryFields) {
            ExpectValue(lines, Form::Signed, Field(entry, field[0], field[1]));
        }
        ExpectSeparator(lines);
        ExpectValue(lines, Form::Signed, 40);
        ExpectSeparator(lines);
        ExpectInfoHeaderBlock(lines, bytes + Field(entry, 12, 4));
        ExpectSeparator(lines);
        ExpectValue(lines, Form::Signed, pixels * 3);
        ExpectValue(lines, Form::Signed, pixels / 8);
    }
    ExpectSeparator(lines);
    ExpectValue(lines, Form::Signed, static_cast<std::uint32_t>(total));
    Require(lines.size() == kHeaderLines + kSectionLines * entries + 2,
            "the expected icon report is not 7 + 29 x idCount lines");
    return lines;
}

const ReportRules kRules = {BuildIconReport, ExpectedOutcome, ExpectedReport};

// The captions of the worked example's 36 lines: directory header, one section, totals.
std::vector<std::wstring> reference_captions;

// The caption that line `line` of a report of `entries` images must have.
const std::wstring& ReferenceCaption(std::size_t line, std::size_t entries) {
    if (line < kHeaderLines) {
        return reference_captions[line];
    }
    const std::size_t in_sections = line - kHeaderLines;
    if (in_sections < kSectionLines * entries) {
        return reference_captions[kHeaderLines + in_sections % kSectionLines];
    }
    return reference_captions[line - kSectionLines * entries + kSectionLines];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const Bytes example = WorkedExampleIcon();
    reference_captions = CheckReport(kRules, example.data(), example.size());
    // The values are checked above; these pin down how caption and value join.
    Require(reference_captions.size() == 36, "the worked example is not reported");
    Require(reference_captions[3] == L"タイプ(アイコン(.ico)は1、カーソル(.cur)は2):",
            "line 4 of the worked example");
    Require(reference_captions[7] == L"ディレクトリのサイズ", "line 8 of the worked example");
    Require(reference_captions[35] == L"ファイルのサイズ:", "line 36 of the worked example");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t count) {
    const std::vector<std::wstring> captions = CheckReport(kRules, bytes, count);
    const std::size_t entries = captions.empty() ? 0 : Field(bytes, 4, 2);
    for (std::size_t line = 0; line < captions.size(); ++line) {
        Require(captions[line] == ReferenceCaption(line, entries), "a caption differs");
    }
    return 0;
}
