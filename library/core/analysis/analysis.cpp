/*
 * Checks a path's extension, then turns the loaded bytes into a report or a refusal text. Bitmap
 * and icon share these steps and differ only in their AnalysisKind row. HasExtension runs before
 * the load; ReportFromBytes then calls the row's builder and leaves the wording of a failure to
 * WriteRefusal.
 */
#include "analysis/analysis.h"

#include "report/bitmap_report.h"
#include "report/icon_report.h"
#include "text/message_capacity.h"
#include "text/message_writer.h"
#include "text/library_texts.h"

#include <cwchar>

namespace kelmira {
namespace {

wchar_t AsciiLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Any outcome but NotBitmap gets the truncation text, so the caller must filter out Made first.
void WriteRefusal(report::ReportOutcome outcome, const wchar_t* path, wchar_t* message) {
    MessageWriter writer(message, buffer_sizes::kMessageCapacity);
    if (outcome == report::ReportOutcome::NotBitmap) {
        writer.Append(path).Append(library_texts::kNotBitmapAfterPath);
    } else {
        writer.Append(library_texts::kTruncatedBeforePath)
            .Append(path)
            .Append(library_texts::kTruncatedAfterPath);
    }
}

} // namespace

const AnalysisKind kBitmapAnalysis = {L".bmp", library_texts::kWrongBitmapExtension,
                                      report::BuildBitmapReport};
const AnalysisKind kIconAnalysis = {L".ico", library_texts::kWrongIconExtension,
                                    report::BuildIconReport};

bool HasExtension(const wchar_t* path, const wchar_t* extension) {
    const std::size_t path_length = std::wcslen(path);
    const std::size_t extension_length = std::wcslen(extension);
    // With a shorter path the tail below would start before the path's first character.
    if (path_length < extension_length) {
        return false;
    }
    // For L"a.BMP" and L".bmp" the tail starts at 5 - 4 = 1, which is L".BMP".
    const wchar_t* tail = path + path_length - extension_length;
    for (std::size_t i = 0; i < extension_length; ++i) {
        // Only the path is folded, so an upper-case letter in the extension could never match.
        if (AsciiLower(tail[i]) != extension[i]) {
            return false;
        }
    }
    return true;
}

int ReportFromBytes(const AnalysisKind& kind, const wchar_t* path, const std::uint8_t* bytes,
                    std::size_t count, std::wstring& report, wchar_t* message) {
    // Built apart and swapped in, so that a refusal or a failed allocation leaves the caller's
    // report exactly as it was.
    std::wstring built;
    const report::ReportOutcome outcome = kind.build(bytes, count, built);
    if (outcome != report::ReportOutcome::Made) {
        WriteRefusal(outcome, path, message);
        return 0;
    }
    // The swap allocates nothing, so no failure can follow the builder's success.
    report.swap(built);
    return 1;
}

} // namespace kelmira
