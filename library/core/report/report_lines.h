// The vocabulary in which both reports are written down as tables, one row a line.
#pragma once

#include "report/line_format.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelmira::report {

// Where a line's value comes from.
enum class LineSource {
    Separator, // the separator line; no value
    Constant,  // `argument` itself, a fixed number of the report
    Field8,    // the unsigned byte at offset `argument` of the record
    Field16,   // the little-endian unsigned 16-bit field at offset `argument`
    Field32,   // the little-endian 32-bit field at offset `argument`, as stored
    Computed,  // computed value number `argument`
};

struct LineSpec {
    LineSource source;
    const wchar_t* format;
    std::uint32_t argument;
};

// What the rows of one table read from: a record of fields and the values computed for the table.
struct LineValues {
    const std::uint8_t* record = nullptr;
    const std::uint32_t* computed = nullptr;
};

// 36 asterisks and CR LF.
inline constexpr wchar_t kSeparatorLine[] = L"************************************\r\n";

inline std::uint16_t ReadU16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t ReadU32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Appends one line for each row, formatted into the line buffer and then appended whole.
template <std::size_t Rows>
void AppendLines(std::wstring& report, const LineSpec (&table)[Rows], const LineValues& values);

// An upper bound for the characters that the rows append: caption, eleven-character value.
template <std::size_t Rows> std::size_t MaxLength(const LineSpec (&table)[Rows]);

// Non-template workers behind the two templates above.
void AppendLines(std::wstring& report, const LineSpec* table, std::size_t rows,
                 const LineValues& values);
std::size_t MaxLength(const LineSpec* table, std::size_t rows);

template <std::size_t Rows>
void AppendLines(std::wstring& report, const LineSpec (&table)[Rows], const LineValues& values) {
    AppendLines(report, table, Rows, values);
}

template <std::size_t Rows> std::size_t MaxLength(const LineSpec (&table)[Rows]) {
    return MaxLength(table, Rows);
}

} // namespace kelmira::report
