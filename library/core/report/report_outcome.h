#pragma once

namespace kelmira::report {

// What a report builder did with the bytes it was given.
enum class ReportOutcome {
    Made,      // the whole report was appended
    NotBitmap, // the bytes do not start with the bitmap signature B M; nothing appended
    Truncated, // the bytes end before a header that the report shows; nothing appended
};

} // namespace kelmira::report
