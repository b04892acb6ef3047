// The compile-time proof that a report table reads only inside its record and its computed
// values: for each kind of row, the last place that fits passes and the next one fails. The
// tables of the reports assert the same next to themselves, so a field moved past its record
// stops the build.
#include "report/report_lines.h"

namespace {

using kelmira::report::LineSource;
using kelmira::report::LineSpec;
using kelmira::report::LineTable;

constexpr std::size_t kRecordSize = 10;
constexpr std::size_t kComputedCount = 2;

template <LineSource Source, std::uint32_t Argument> constexpr bool ReadsInside() {
    constexpr LineSpec rows[] = {
        {LineSource::Separator, nullptr, 0},
        {Source, L"%d", Argument},
    };
    return LineTable(rows, kRecordSize, kComputedCount).ReadsInside();
}

static_assert(ReadsInside<LineSource::Field8, 9>());
static_assert(!ReadsInside<LineSource::Field8, 10>());
static_assert(ReadsInside<LineSource::Field16, 8>());
static_assert(!ReadsInside<LineSource::Field16, 9>());
static_assert(ReadsInside<LineSource::Field32, 6>());
static_assert(!ReadsInside<LineSource::Field32, 7>());
// An offset so large that offset + width would wrap still lies outside.
static_assert(!ReadsInside<LineSource::Field32, 0xFFFFFFFFu>());
static_assert(ReadsInside<LineSource::Computed, 1>());
static_assert(!ReadsInside<LineSource::Computed, 2>());
// A constant is the row's own number, not a place to read.
static_assert(ReadsInside<LineSource::Constant, 0xFFFFFFFFu>());

} // namespace
