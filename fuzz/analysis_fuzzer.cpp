// The analysis path without the loader, as the exports run it: the extension check, then either
// the wrong-extension text or the report or refusal text from the file's bytes, over any path
// text (long, surrogate pairs, lone halves) and any bytes. Checks the texts against the checks'
// own copy, the message buffer's bounds, and that a refusal leaves the report as it was.
//
// Input: a flags byte, the path's length in characters (2 bytes, little-endian), the path's
// characters (2 bytes each, little-endian, any 16-bit unit but 0), then the file's bytes.
// Flags: bit 0 the icon analysis (else the bitmap one); bits 1 and 2 append ".bmp" or ".ico";
// bits 3 to 5 write the three letters of an appended extension in upper case.
#include "report_checks.h"

#include "analysis/analysis.h"
#include "text/message_writer.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

namespace {

using fuzzing::Require;

// The interface's message buffer, in the checks' own copy: a writer that went by a larger
// capacity would write past the block.
constexpr std::size_t kCapacity = 256;
constexpr wchar_t kUntouched = 0x2603;

struct Kind {
    const kelmira::AnalysisKind& analysis;
    const wchar_t* extension;
    const wchar_t* wrong_extension_text;
    const fuzzing::ReportRules& rules;
};

const Kind kBitmap = {kelmira::kBitmapAnalysis, L"bmp", L"拡張子が.bmpでありません。",
                      fuzzing::kBitmapRules};
const Kind kIcon = {kelmira::kIconAnalysis, L"ico", L"拡張子が.icoでありません。",
                    fuzzing::kIconRules};

bool IsHigh(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool EndsInExtension(const std::wstring& path, const wchar_t* letters) {
    if (path.size() < 4 || path[path.size() - 4] != L'.') {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        wchar_t c = path[path.size() - 3 + i];
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c + (L'a' - L'A'));
        }
        if (c != letters[i]) {
            return false;
        }
    }
    return true;
}

// `message` holds `full`, or its first 255 characters, or 254 where those would end in the
// first half of a pair (always when the pair is whole, as the writer may with a lone half).
void CheckMessage(const wchar_t* message, const std::wstring& full) {
    std::size_t length = 0;
    while (length < kCapacity && message[length] != L'\0') {
        ++length;
    }
    Require(length < kCapacity, "the message is not terminated inside the buffer");
    const std::wstring text(message, length);
    if (full.size() < kCapacity) {
        Require(text == full, "the message differs");
        return;
    }
    Require(full.compare(0, length, text) == 0, "the message is not the start of the text");
    const bool pair_at_cut = IsHigh(full[kCapacity - 2]) && IsLow(full[kCapacity - 1]);
    if (pair_at_cut) {
        Require(length == kCapacity - 2, "the cut splits a surrogate pair");
    } else if (IsHigh(full[kCapacity - 2])) {
        Require(length >= kCapacity - 2, "the message is cut too short");
    } else {
        Require(length == kCapacity - 1, "the message is not cut to the capacity");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t count) {
    if (count < 3) {
        return 0;
    }
    const std::uint8_t flags = bytes[0];
    const Kind& kind = (flags & 1) != 0 ? kIcon : kBitmap;
    const std::size_t wanted = fuzzing::Field(bytes, 1, 2);
    std::size_t at = 3;
    std::wstring path;
    for (; path.size() < wanted && at + 1 < count; at += 2) {
        const wchar_t unit = static_cast<wchar_t>(fuzzing::Field(bytes, at, 2));
        path.push_back(unit == 0 ? L'0' : unit);
    }
    for (int bit : {1, 2}) {
        if ((flags & (1 << bit)) != 0) {
            path.push_back(L'.');
            const wchar_t* letters = bit == 1 ? L"bmp" : L"ico";
            for (int i = 0; i < 3; ++i) {
                const bool upper = (flags & (8 << i)) != 0;
                path.push_back(upper ? static_cast<wchar_t>(letters[i] - (L'a' - L'A'))
                                     : letters[i]);
            }
        }
    }
    // Blocks of exactly their own size, so that the address sanitizer sees any read or write
    // outside them.
    const auto path_block = std::make_unique<wchar_t[]>(path.size() + 1);
    std::wmemcpy(path_block.get(), path.c_str(), path.size() + 1);
    const auto message = std::make_unique<wchar_t[]>(kCapacity);
    std::wmemset(message.get(), kUntouched, kCapacity);
    const std::size_t file_size = count - at;
    const auto file = std::make_unique<std::uint8_t[]>(file_size);
    std::memcpy(file.get(), bytes + at, file_size);

    const bool passes = EndsInExtension(path, kind.extension);
    Require(kelmira::HasExtension(path_block.get(), kind.analysis.extension) == passes,
            "the extension check is wrong");
    if (!passes) {
        kelmira::WriteMessage(message.get(), kind.analysis.wrong_extension_text);
        CheckMessage(message.get(), kind.wrong_extension_text);
        return 0;
    }

    const std::wstring earlier = L"an earlier report\r\n";
    std::wstring report = earlier;
    report.reserve(64);
    const wchar_t* const storage = report.data();
    const int result = kelmira::ReportFromBytes(kind.analysis, path_block.get(), file.get(),
                                                file_size, report, message.get());
    const kelmira::report::ReportOutcome outcome = kind.rules.outcome(file.get(), file_size);
    if (outcome == kelmira::report::ReportOutcome::Made) {
        Require(result == 1, "a report was refused");
        Require(message[0] == kUntouched, "a success wrote into the message");
        fuzzing::CheckLines(report, 0, kind.rules.lines(file.get()));
        return 0;
    }
    Require(result == 0, "a refusal returned success");
    Require(report == earlier && report.data() == storage, "a refusal changed the report");
    if (outcome == kelmira::report::ReportOutcome::NotBitmap) {
        CheckMessage(message.get(), path + L"はビットマップではありません");
    } else {
        CheckMessage(message.get(), L"ファイル" + path + L"のヘッダーが途中で切れています");
    }
    return 0;
}
