// The steps of an analysis that need no platform: the extension check before the load, and the
// report, or the refusal text, once the file's bytes are in memory.
#pragma once

#include "report/report_outcome.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelmira {

using ReportBuilder = report::ReportOutcome (*)(const std::uint8_t* bytes, std::size_t count,
                                                std::wstring& report);

// What tells the two analyses apart.
struct AnalysisKind {
    const wchar_t* extension; // lower case, with its full stop
    const wchar_t* wrong_extension_text;
    ReportBuilder build;
};

extern const AnalysisKind kBitmapAnalysis;
extern const AnalysisKind kIconAnalysis;

// True when the last characters of the whole path are `extension`, ASCII letters in either case.
// Reads no character outside the path.
bool HasExtension(const wchar_t* path, const wchar_t* extension);

// Makes the report of the `count` bytes at `bytes`, which were loaded from `path`. On success the
// report replaces `report` whole and 1 is returned, with `message` untouched; on refusal the
// refusal text goes into `message`, `report` is left exactly as it was, and 0 is returned.
int ReportFromBytes(const AnalysisKind& kind, const wchar_t* path, const std::uint8_t* bytes,
                    std::size_t count, std::wstring& report, wchar_t* message);

} // namespace kelmira
