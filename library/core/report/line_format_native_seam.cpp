// The seam as native builds fill it, which have no wsprintfW: the native formatter.
#include "report/line_format.h"

namespace kelmira::report {

int FormatLine(wchar_t (&line)[kLineCapacity], const wchar_t* format, std::uint32_t value) {
    return FormatLineNative(line, format, value);
}

} // namespace kelmira::report
