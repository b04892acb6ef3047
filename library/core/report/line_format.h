// The one seam between the pure report builders and the platform's wide formatter.
#pragma once

#include <cstdint>

namespace kelmira::report {

// Characters in the buffer that one report line is formatted into, the terminator included.
constexpr int kLineCapacity = 256;

// Formats `format`, which holds exactly one conversion (%d, %ld, %u or %0x), with `value` into
// `line` the way wsprintfW does; returns the number of characters written, terminator excluded.
int FormatLine(wchar_t (&line)[kLineCapacity], const wchar_t* format, std::uint32_t value);

} // namespace kelmira::report
