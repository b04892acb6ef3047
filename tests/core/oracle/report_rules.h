// What a report must hold, worked out from the input bytes on their own, without asking the code
// under test: when a report is made, the shape of its lines, each line's caption (an own copy,
// never taken from the builders) and the value each line must print. The fuzz checks hold every
// report to it; the core tests print it as text and hold it to the lines written out by hand.
#pragma once

#include "report/report_outcome.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// Stops the program with `what` when `condition` fails: a fuzz run keeps the input as a finding,
// a test program fails.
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
    const wchar_t* caption; // what stands before the value; the asterisks of a separator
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

// The value of `line` as its form prints it after the caption; nothing for a separator.
std::wstring Printed(const ExpectedLine& line);

// What each builder must do with any input, and the lines of the report that it must append
// (only for inputs that make a report).
kelmira::report::ReportOutcome BitmapOutcome(const std::uint8_t* bytes, std::size_t count);
ExpectedLines BitmapLines(const std::uint8_t* bytes);
kelmira::report::ReportOutcome IconOutcome(const std::uint8_t* bytes, std::size_t count);
ExpectedLines IconLines(const std::uint8_t* bytes);

} // namespace fixtures
