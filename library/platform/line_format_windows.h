// The platform's line formatter, wsprintfW, under a name of its own so that a test can hold it
// beside the native formatter and compare the two.
#pragma once

#include "report/line_format.h"

namespace kelmira::report {

// Formats as FormatLine promises; what the DLL ships.
int FormatLineWindows(wchar_t (&line)[kLineCapacity], const wchar_t* format, std::uint32_t value);

} // namespace kelmira::report
