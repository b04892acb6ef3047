// The report of an icon file: directory header, one section per image, computed file size.
// Pure: bytes in, text out.
#pragma once

#include "report/report_outcome.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelmira::report {

// Appends the icon report of the `count` bytes at `bytes` to `report`, or appends nothing.
ReportOutcome BuildIconReport(const std::uint8_t* bytes, std::size_t count, std::wstring& report);

} // namespace kelmira::report
