// FnAnalBitmap and FnAnalIcon: extension check, whole-file load, report; nothing thrown out.
#include "SubKelmira.h"

#include "platform/message_buffer.h"
#include "platform/system_text.h"
#include "platform/whole_file_loader.h"
#include "report/bitmap_report.h"
#include "report/icon_report.h"

#include <cwchar>

namespace kelmira {
namespace {

using report::ReportOutcome;
using ReportBuilder = ReportOutcome (*)(const std::uint8_t*, std::size_t, std::wstring&);

struct Analysis {
    const wchar_t* extension; // lower case, with its full stop
    const wchar_t* wrong_extension_text;
    ReportBuilder build;
};

const Analysis kBitmapAnalysis = {L".bmp", L"拡張子が.bmpでありません。",
                                  report::BuildBitmapReport};
const Analysis kIconAnalysis = {L".ico", L"拡張子が.icoでありません。", report::BuildIconReport};

wchar_t AsciiLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
}

// Only the last four characters of the whole path count; ASCII letters in either case.
bool HasExtension(const wchar_t* path, const wchar_t* extension) {
    const std::size_t path_length = std::wcslen(path);
    const std::size_t extension_length = std::wcslen(extension);
    if (path_length < extension_length) {
        return false;
    }
    const wchar_t* tail = path + path_length - extension_length;
    for (std::size_t i = 0; i < extension_length; ++i) {
        if (AsciiLower(tail[i]) != extension[i]) {
            return false;
        }
    }
    return true;
}

void WriteRefusal(ReportOutcome outcome, const wchar_t* path, wchar_t* message) {
    MessageWriter writer(message, kMessageCapacity);
    if (outcome == ReportOutcome::NotBitmap) {
        writer.Append(path).Append(L"はビットマップではありません");
    } else {
        writer.Append(L"ファイル").Append(path).Append(L"のヘッダーが途中で切れています");
    }
}

int Analyse(const Analysis& analysis, const wchar_t* path, std::wstring& report,
            wchar_t* message) noexcept {
    try {
        if (!HasExtension(path, analysis.extension)) {
            WriteMessage(message, analysis.wrong_extension_text);
            return 0;
        }
        FileContents file;
        if (!LoadWholeFile(path, file, message)) {
            return 0;
        }
        // Built apart and swapped in, so that a refusal or a failed allocation leaves the
        // caller's report exactly as it was.
        std::wstring built;
        const ReportOutcome outcome = analysis.build(file.bytes.get(), file.count, built);
        if (outcome != ReportOutcome::Made) {
            WriteRefusal(outcome, path, message);
            return 0;
        }
        report.swap(built);
        return 1;
    } catch (...) {
        // Only allocations can throw here: the file block, the entry table, the report's storage.
        WriteMessage(message, FetchSystemText(ERROR_NOT_ENOUGH_MEMORY).Get());
        return 0;
    }
}

} // namespace
} // namespace kelmira

extern "C" int FnAnalBitmap(const wchar_t* path, std::wstring& report, wchar_t* message) {
    return kelmira::Analyse(kelmira::kBitmapAnalysis, path, report, message);
}

extern "C" int FnAnalIcon(const wchar_t* path, std::wstring& report, wchar_t* message) {
    return kelmira::Analyse(kelmira::kIconAnalysis, path, report, message);
}
