// The 23-line report of a bitmap file's two headers. Pure: bytes in, text out.
#pragma once

#include "report/report_outcome.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelmira::report {

// Appends the bitmap report of the `count` bytes at `bytes` to `report`, or appends nothing.
ReportOutcome BuildBitmapReport(const std::uint8_t* bytes, std::size_t count, std::wstring& report);

} // namespace kelmira::report
