// The seam as the DLL fills it: the platform's own formatter.
#include "report/line_format.h"

#include <windows.h>

namespace kelmira::report {

int FormatLine(wchar_t (&line)[kLineCapacity], const wchar_t* format, std::uint32_t value) {
    // Every format of the reports is far shorter than the buffer, and one 32-bit value adds at
    // most eleven characters, so wsprintfW cannot run past it.
    return wsprintfW(line, format, value);
}

} // namespace kelmira::report
