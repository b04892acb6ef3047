#include "report_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>

namespace fuzzing {
namespace {

constexpr wchar_t kSeparator[] = L"************************************";

std::wstring Printed(const ExpectedLine& line) {
    switch (line.form) {
    case Form::Signed:
        return std::to_wstring(static_cast<std::int32_t>(line.value));
    case Form::Unsigned:
        return std::to_wstring(line.value);
    case Form::Hex: {
        wchar_t digits[16];
        std::swprintf(digits, std::size(digits), L"%x", static_cast<unsigned>(line.value));
        return digits;
    }
    case Form::Separator:
        break;
    }
    return std::wstring();
}

// True when the characters of `text` from `at` on are `piece`.
bool HoldsAt(const std::wstring& text, std::size_t at, const wchar_t* piece, std::size_t length) {
    return text.compare(at, length, piece, length) == 0;
}

} // namespace

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "report check failed: %s\n", what);
        std::abort();
    }
}

std::uint32_t Field(const std::uint8_t* bytes, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i > 0; --i) {
        value = value << 8 | bytes[offset + i - 1];
    }
    return value;
}

void ExpectSeparator(ExpectedLines& lines) {
    lines.push_back({Form::Separator, kSeparator, 0});
}

void ExpectValue(ExpectedLines& lines, const wchar_t* caption, Form form, std::uint32_t value) {
    lines.push_back({form, caption, value});
}

void ExpectFields(ExpectedLines& lines, const std::uint8_t* record, const FieldLine* fields,
                  std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const FieldLine& field = fields[i];
        ExpectValue(lines, field.caption, Form::Signed, Field(record, field.offset, field.width));
    }
}

void ExpectInfoHeaderBlock(ExpectedLines& lines, const std::uint8_t* header) {
    // In the order of the header's fields.
    static const FieldLine kFields[] = {
        {L"構造体に必要なバイト数:", 0, 4},
        {L"ビットマップの幅をピクセル単位で:", 4, 4},
        {L"ビットマップの高さをピクセル単位で:", 8, 4},
        {L"プレーンの数ですが１でなくてはいけません:", 12, 2},
        {L"ピクセルあたりのビット数:", 14, 2},
        {L"ビットマップの圧縮の種類を示します。０で圧縮なし:", 16, 4},
        {L"イメージのサイズをバイト単位:", 20, 4},
        {L"水平方向の解像度を 1 メートルあたりのピクセル単位で:", 24, 4},
        {L"垂直方向の解像度を 1 メートルあたりのピクセル単位で:", 28, 4},
        {L"ビットマップで実際に使用されるカラー インデックスの数:", 32, 4},
        {L"ビットマップを表示するために必要な色インデックスの数: ", 36, 4},
    };
    ExpectFields(lines, header, kFields, std::size(kFields));
}

void CheckLines(const std::wstring& text, std::size_t start, const ExpectedLines& expected) {
    std::size_t at = start;
    for (const ExpectedLine& wanted : expected) {
        Require(at < text.size(), "the report has too few lines");
        const std::size_t end = text.find_first_of(L"\r\n", at);
        Require(end != std::wstring::npos, "the report ends without CR LF");
        Require(text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n',
                "a line ends in something other than CR LF");

        const std::size_t caption_length = std::wcslen(wanted.caption);
        const std::wstring value = Printed(wanted);
        Require(end - at == caption_length + value.size(), "a line has the wrong length");
        Require(HoldsAt(text, at, wanted.caption, caption_length),
                wanted.form == Form::Separator ? "a separator line is not 36 asterisks"
                                               : "a caption differs");
        Require(HoldsAt(text, at + caption_length, value.c_str(), value.size()),
                "a line does not end in its value");
        at = end + 2;
    }
    Require(at == text.size(), "the report has too many lines");
}

bool CheckReport(const ReportRules& rules, const std::uint8_t* bytes, std::size_t count) {
    const std::wstring earlier = L"an earlier report\r\n";
    std::wstring report = earlier;
    const kelmira::report::ReportOutcome outcome = rules.build(bytes, count, report);
    Require(outcome == rules.outcome(bytes, count), "wrong outcome");
    if (outcome != kelmira::report::ReportOutcome::Made) {
        Require(report == earlier, "a refused input changed the report");
        return false;
    }
    Require(report.compare(0, earlier.size(), earlier) == 0, "the earlier text was changed");
    CheckLines(report, earlier.size(), rules.lines(bytes));
    return true;
}

} // namespace fuzzing
