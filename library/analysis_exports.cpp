// FnAnalBitmap and FnAnalIcon: extension check, whole-file load, report; nothing thrown out.
#include "SubKelmira.h"

#include "analysis/analysis.h"
#include "platform/system_text.h"
#include "platform/whole_file_loader.h"
#include "text/message_capacity.h"
#include "text/message_writer.h"

namespace kelmira {

// Callers size their buffers from the interface, the core writes to its own constant.
static_assert(kMessageCapacity == buffer_sizes::kMessageCapacity);

namespace {

int Analyse(const AnalysisKind& kind, const wchar_t* path, std::wstring& report,
            wchar_t* message) noexcept {
    try {
        if (!HasExtension(path, kind.extension)) {
            WriteMessage(message, kind.wrong_extension_text);
            return 0;
        }
        FileContents file;
        if (!LoadWholeFile(path, file, message)) {
            return 0;
        }
        return ReportFromBytes(kind, path, file.bytes.get(), file.count, report, message);
    } catch (...) {
        // Only allocations can throw here: the file block, the entry table, the report's storage.
        WriteSystemText(message, ERROR_NOT_ENOUGH_MEMORY);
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
