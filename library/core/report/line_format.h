// The one seam between the pure report builders and the platform's wide formatter. The DLL fills
// it with wsprintfW (platform/line_format_windows.cpp); native builds, which have no wsprintfW,
// with the native formatter below (report/line_format_native_seam.cpp). The build picks which
// of the two is compiled in.
#pragma once

#include <cstdint>

namespace kelmira::report {

// Characters in the buffer that one report line is formatted into, the terminator included.
constexpr int kLineCapacity = 256;

// Formats `format`, which holds exactly one conversion (%d, %ld, %u or %0x), with `value` into
// `line` the way wsprintfW does; returns the number of characters written, terminator excluded.
int FormatLine(wchar_t (&line)[kLineCapacity], const wchar_t* format, std::uint32_t value);

// The native formatter: formats as FormatLine promises, for the conversions that the report
// formats use. Under its own name so that a Windows test can compare it with wsprintfW.
int FormatLineNative(wchar_t (&line)[kLineCapacity], const wchar_t* format, std::uint32_t value);

} // namespace kelmira::report
