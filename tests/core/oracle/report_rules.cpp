/*
 * Works out, from a file's bytes, which outcome a report should have and which lines it should
 * hold. BitmapOutcome and IconOutcome check lengths; BitmapLines and IconLines read without
 * checking, so they may be called only on bytes whose outcome is Made. They collect captions with
 * raw 32-bit values, and Printed later turns each value into digits by its form.
 */
#include "report_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>

namespace fixtures {
namespace {

using kelmira::report::ReportOutcome;

constexpr wchar_t kAsterisks[] = L"************************************";

// Where directory entry `index` of an icon starts.
std::size_t EntryOffset(std::size_t index) {
    // Passing the number of entries gives the end of the directory, which IconOutcome relies on:
    // one entry ends at 22.
    return 6 + 16 * index;
}

} // namespace

// Aborts the process, in release builds too, and needs no test framework.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "report check failed: %s\n", what);
        std::abort();
    }
}

// Reads little-endian from the highest byte down: 42 4D gives 0x4D, then 0x4D42. The width may be
// at most 4, and the caller must ensure that the bytes exist.
std::uint32_t Field(const std::uint8_t* bytes, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i > 0; --i) {
        value = value << 8 | bytes[offset + i - 1];
    }
    return value;
}

void ExpectSeparator(ExpectedLines& lines) {
    lines.push_back({Form::Separator, kAsterisks, 0});
}

void ExpectValue(ExpectedLines& lines, const wchar_t* caption, Form form, std::uint32_t value) {
    lines.push_back({form, caption, value});
}

void ExpectFields(ExpectedLines& lines, const std::uint8_t* record, const FieldLine* fields,
                  std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const FieldLine& field = fields[i];
        // Field extends with zeros, so the signed form shows a negative number only for 4-byte
        // fields: FF FF prints 65535, FF FF FF FF prints -1.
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
    // The offsets count from the header's own start, so the same table serves the bitmap at byte
    // 14 and each icon image; 40 bytes must be readable there.
    ExpectFields(lines, header, kFields, std::size(kFields));
}

std::wstring Printed(const ExpectedLine& line) {
    switch (line.form) {
    case Form::Signed:
        return std::to_wstring(static_cast<std::int32_t>(line.value));
    case Form::Unsigned:
        return std::to_wstring(line.value);
    case Form::Hex: {
        // At most eight digits and the terminator are needed. The digits are lower case without
        // leading zeros, as in 4d42.
        wchar_t digits[16];
        std::swprintf(digits, std::size(digits), L"%x", static_cast<unsigned>(line.value));
        return digits;
    }
    case Form::Separator:
        break;
    }
    // A separator has no value to print; its caption is the whole line.
    return std::wstring();
}

ReportOutcome BitmapOutcome(const std::uint8_t* bytes, std::size_t count) {
    // The count is tested first, so empty input is never read. The signature goes before the
    // length: one byte is NotBitmap, while ten bytes starting with B M are Truncated.
    if (count < 2 || bytes[0] != 0x42 || bytes[1] != 0x4D) {
        return ReportOutcome::NotBitmap;
    }
    return count < 54 ? ReportOutcome::Truncated : ReportOutcome::Made;
}

ExpectedLines BitmapLines(const std::uint8_t* bytes) {
    // The product is taken in 64 bits and cut to its low 32 below. A height of -2 with a width of
    // 2 leaves 0xFFFFFFF4, which prints as -12.
    const std::uint64_t pixels = std::uint64_t{Field(bytes, 18, 4)} * Field(bytes, 22, 4);
    const std::uint32_t image_size = static_cast<std::uint32_t>(pixels * 3);
    ExpectedLines lines;
    ExpectValue(lines, L"ファイルヘッダーのサイズ", Form::Unsigned, 14);
    ExpectSeparator(lines);
    ExpectValue(lines, L"ファイルタイプ:0x", Form::Hex, Field(bytes, 0, 2));
    ExpectValue(lines, L"ファイルサイズ:", Form::Signed, Field(bytes, 2, 4));
    ExpectValue(lines, L"ファイル先頭からピクセルデータまでのオフセット:", Form::Signed,
                Field(bytes, 10, 4));
    ExpectSeparator(lines);
    ExpectValue(lines, L"インフォメーションのサイズ", Form::Signed, 40);
    ExpectSeparator(lines);
    ExpectInfoHeaderBlock(lines, bytes + 14);
    ExpectSeparator(lines);
    ExpectValue(lines, L"イメージのサイズ:", Form::Signed, image_size);
    ExpectSeparator(lines);
    // This total is computed, not the count of bytes given, and wraps at 32 bits: an image size of
    // -12 gives 42.
    ExpectValue(lines, L"ファイルのサイズ:", Form::Signed, image_size + 54u);
    Require(lines.size() == 23, "the expected bitmap report is not 23 lines");
    return lines;
}

ReportOutcome IconOutcome(const std::uint8_t* bytes, std::size_t count) {
    if (count < 6) {
        return ReportOutcome::Truncated;
    }
    const std::size_t entries = Field(bytes, 4, 2);
    // An entry table that ends exactly at the end of the file fits. Six bytes with a count of 0
    // pass as well and make a report without images.
    if (EntryOffset(entries) > count) {
        return ReportOutcome::Truncated;
    }
    for (std::size_t index = 0; index < entries; ++index) {
        // The sum needs 64 bits: in 32 bits an offset of 0xFFFFFFFF plus 40 would wrap to 39 and
        // seem to fit.
        const std::uint64_t header_end =
            std::uint64_t{Field(bytes, EntryOffset(index) + 12, 4)} + 40;
        if (header_end > count) {
            return ReportOutcome::Truncated;
        }
    }
    return ReportOutcome::Made;
}

ExpectedLines IconLines(const std::uint8_t* bytes) {
    const std::size_t entries = Field(bytes, 4, 2);
    ExpectedLines lines;
    // Five lines come before the images and two after them; each image adds 10 lines of its own, 8
    // entry fields and 11 header fields.
    lines.reserve(7 + 29 * entries);
    ExpectValue(lines, L"ファイルヘッダーのサイズ", Form::Signed, 6);
    ExpectSeparator(lines);
    ExpectValue(lines, L"予約済み(常に0):", Form::Signed, Field(bytes, 0, 2));
    ExpectValue(lines, L"タイプ(アイコン(.ico)は1、カーソル(.cur)は2):", Form::Signed,
                Field(bytes, 2, 2));
    ExpectValue(lines, L"このファイルにあるアイコンの数:", Form::Signed, Field(bytes, 4, 2));

    // In the order of a directory entry's fields.
    static const FieldLine kEntryFields[] = {
        {L"幅:", 0, 1},
        {L"高さ:", 1, 1},
        {L"カラーパレットの色数(カラーパレットを含まない場合は0):", 2, 1},
        {L"予約済み。(常に0):", 3, 1},
        {L"カラープレーン数:", 4, 2},
        {L"ピクセル毎のビット数:", 6, 2},
        {L"ビットマップデータのバイト数:", 8, 4},
        {L"ビットマップデータまでのファイル内オフセット:", 12, 4},
    };
    // Starts with the 6-byte directory header and has 64 bits, because 65535 large entries can
    // exceed 32; the value is cut only when the last line is added.
    std::uint64_t total = 6;
    for (std::size_t index = 0; index < entries; ++index) {
        const std::uint8_t* entry = bytes + EntryOffset(index);
        const std::uint32_t pixels = std::uint32_t{entry[0]} * entry[1];
        // The mask takes one bit per pixel, rounded down over the whole image: 3 x 3 pixels add 16
        // + 27 + 1. The 40-byte information header is not counted.
        total += 16 + pixels * 3 + pixels / 8;

        ExpectSeparator(lines);
        ExpectValue(lines, L"画像の番号:", Form::Signed, static_cast<std::uint32_t>(index + 1));
        ExpectValue(lines, L"ディレクトリのサイズ", Form::Signed, 16);
        ExpectSeparator(lines);
        ExpectFields(lines, entry, kEntryFields, std::size(kEntryFields));
        ExpectSeparator(lines);
        ExpectValue(lines, L"インフォメーションのサイズ", Form::Signed, 40);
        ExpectSeparator(lines);
        // The entry's own offset leads to the header, so images may lie in any order or share one
        // header.
        ExpectInfoHeaderBlock(lines, bytes + Field(entry, 12, 4));
        ExpectSeparator(lines);
        ExpectValue(lines, L"ピクセルデータのサイズ:", Form::Signed, pixels * 3);
        ExpectValue(lines, L"透過データのサイズ:", Form::Signed, pixels / 8);
    }
    ExpectSeparator(lines);
    ExpectValue(lines, L"ファイルのサイズ:", Form::Signed, static_cast<std::uint32_t>(total));
    // Catches a line added to or dropped from the sequence above without its count; one image
    // gives 36.
    Require(lines.size() == 7 + 29 * entries,
            "the expected icon report is not 7 + 29 x idCount lines");
    return lines;
}

} // namespace fixtures
