// What the fuzz targets know of a report without asking the code under test: the shape of its
// lines, each line's caption from the checks' own copy, and the value each line must print,
// worked out from the input bytes on their own.
#pragma once

#include "report/report_outcome.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

// Stops the run with `what` when `condition` fails; the fuzzer keeps the input as a finding.
void Require(bool condition, const char* what);

// Little-endian fields of the input, read on their own, without the report's readers.
std::uint32_t Field(const std::uint8_t* bytes, std::size_t offset, std::size_t width);

enum class Form {
    Separator, // 36 asterisks
    Signed,    // a signed 32-bit decimal
    Unsigned,  // an unsigned 32-bit decimal
    Hex,       // lower-case hexadecimal
};

struct ExpectedLine {
    Form form;
    const wchar_t* caption; // what stands before the value; none for a separator
    std::uint32_t value;
};

using ExpectedLines = std::vector<ExpectedLine>;

void ExpectSeparator(ExpectedLines& lines);
void ExpectValue(ExpectedLines& lines, const wchar_t* caption, Form form, std::uint32_t value);

// A field of a record shown on a line of its own, printed signed.
struct FieldLine {
    const wchar_t* caption;
    std::size_t offset, width; // in bytes, within the record
};

// One line for each of the `count` fields of the record at `record`, in order.
void ExpectFields(ExpectedLines& lines, const std::uint8_t* record, const FieldLine* fields,
                  std::size_t count);
// The eleven lines of the information-header block for the 40 bytes at `header`.
void ExpectInfoHeaderBlock(ExpectedLines& lines, const std::uint8_t* header);

// Checks the characters of `text` from `start` on: whole lines, each ending in CR LF, with no
// other CR or LF; as many as `expected`; separators exact; every other line its caption followed
// by its value as printed in its form.
void CheckLines(const std::wstring& text, std::size_t start, const ExpectedLines& expected);

using Builder = kelmira::report::ReportOutcome (*)(const std::uint8_t* bytes, std::size_t count,
                                                   std::wstring& report);

// What a builder must do with any input, worked out from the bytes alone.
struct ReportRules {
    Builder build;
    kelmira::report::ReportOutcome (*outcome)(const std::uint8_t* bytes, std::size_t count);
    ExpectedLines (*lines)(const std::uint8_t* bytes); // only for inputs that make a report
};

// The rules of the two reports (expected_reports.cpp).
extern const ReportRules kBitmapRules;
extern const ReportRules kIconRules;

// Runs the builder on one input with a report that already holds text, and checks its outcome;
// on refusal the report must hold exactly what it held before, otherwise that text followed by
// the expected lines (CheckLines). Returns true when a report was made.
bool CheckReport(const ReportRules& rules, const std::uint8_t* bytes, std::size_t count);

} // namespace fuzzing
