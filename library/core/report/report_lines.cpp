/*
 * Turns a table of line specs into report text, row by row in table order. A row is either the
 * fixed separator or a format with one value, which ValueOf fetches from the row, the record or
 * the computed array. MaxLength walks the same table, so builders can reserve storage before
 * AppendLines fills it.
 */
#include "report/report_lines.h"

#include <cwchar>
#include <iterator>

namespace kelmira::report {
namespace {

// Characters of the longest value: a minus sign and ten digits.
constexpr std::size_t kMaxValueLength = 11;

std::uint32_t ValueOf(const LineSpec& row, const LineValues& values) {
    switch (row.source) {
    case LineSource::Constant:
        return row.argument;
    case LineSource::Field8:
        return values.record[row.argument];
    case LineSource::Field16:
        return ReadU16(values.record + row.argument);
    case LineSource::Field32:
        return ReadU32(values.record + row.argument);
    case LineSource::Computed:
        // Here the argument is an index into the computed values, not a byte offset.
        return values.computed[row.argument];
    case LineSource::Separator:
        break;
    }
    return 0;
}

} // namespace

void AppendLines(std::wstring& report, const LineTable& table, const LineValues& values) {
    wchar_t line[kLineCapacity];
    for (std::size_t i = 0; i < table.row_count; ++i) {
        const LineSpec& row = table.rows[i];
        if (row.source == LineSource::Separator) {
            report.append(kSeparatorLine);
        } else {
            const int length = FormatLine(line, row.format, ValueOf(row, values));
            report.append(line, static_cast<std::size_t>(length));
        }
    }
}

std::size_t MaxLength(const LineTable& table) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < table.row_count; ++i) {
        const LineSpec& row = table.rows[i];
        if (row.source == LineSource::Separator) {
            length += std::size(kSeparatorLine) - 1;
        } else {
            // The conversion's own characters are counted too, which makes this a bound: "%d\r\n"
            // gives 4 + 11 = 15, while its longest line has 13.
            length += std::wcslen(row.format) + kMaxValueLength;
        }
    }
    return length;
}

} // namespace kelmira::report
