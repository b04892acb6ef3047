// The line formatter of native builds, which have no wsprintfW, under a name of its own so that a
// Windows test can hold it beside the platform's formatter and compare the two.
#pragma once

#include "report/line_format.h"

namespace kelmira::report {

// Formats as FormatLine promises, for the conversions that the report formats use.
int FormatLineNative(wchar_t (&line)[kLineCapacity], const wchar_t* format, std::uint32_t value);

} // namespace kelmira::report
