// The seam as the DLL fills it.
#include "platform/line_format_windows.h"

namespace kelmira::report {

int FormatLine(wchar_t (&line)[kLineCapacity], const wchar_t* format, std::uint32_t value) {
    return FormatLineWindows(line, format, value);
}

} // namespace kelmira::report
