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

// A table of report lines and what its rows may read: the first `record_size` bytes of the record
// and `computed_count` computed values. ReadsInside() proves at compile time that every row stays
// inside both, next to each table; the checks of a file's size before a table is used take the
// same sizes.
struct LineTable {
    const LineSpec* rows;
    std::size_t row_count;
    std::size_t record_size;
    std::size_t computed_count;

    template <std::size_t Rows>
    constexpr LineTable(const LineSpec (&table)[Rows], std::size_t record, std::size_t computed)
        : rows(table), row_count(Rows), record_size(record), computed_count(computed) {}

    constexpr bool ReadsInside() const {
        for (std::size_t i = 0; i < row_count; ++i) {
            if (!RowReadsInside(rows[i])) {
                return false;
            }
        }
        return true;
    }

  private:
    constexpr bool RowReadsInside(const LineSpec& row) const {
        switch (row.source) {
        case LineSource::Field8:
            return FieldInside(row.argument, 1);
        case LineSource::Field16:
            return FieldInside(row.argument, 2);
        case LineSource::Field32:
            return FieldInside(row.argument, 4);
        case LineSource::Computed:
            return row.argument < computed_count;
        case LineSource::Separator:
        case LineSource::Constant:
            break;
        }
        return true;
    }
    constexpr bool FieldInside(std::size_t offset, std::size_t width) const {
        return offset <= record_size && width <= record_size - offset;
    }
};

// Appends one line for each row, formatted into the line buffer and then appended whole.
void AppendLines(std::wstring& report, const LineTable& table, const LineValues& values);

// An upper bound for the characters that the rows append: caption, eleven-character value.
std::size_t MaxLength(const LineTable& table);

} // namespace kelmira::report
