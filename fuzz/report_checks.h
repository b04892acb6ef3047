// How the fuzz targets hold a report to what its bytes say it must hold (report_rules.h, shared
// with the core tests): every line checked in place, and a refusal that left the report as it was.
#pragma once

#include "report_rules.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

using fixtures::ExpectedLines;
using fixtures::Field;
using fixtures::Require;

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

// The rules of the two reports.
extern const ReportRules kBitmapRules;
extern const ReportRules kIconRules;

// Runs the builder on one input with a report that already holds text, and checks its outcome;
// on refusal the report must hold exactly what it held before, otherwise that text followed by
// the expected lines (CheckLines). Returns true when a report was made.
bool CheckReport(const ReportRules& rules, const std::uint8_t* bytes, std::size_t count);

} // namespace fuzzing
