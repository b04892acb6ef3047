// The rules of both reports as the fuzz checks know them: when a report is made, and each line's
// caption (the checks' own copy, never taken from the builders) and value.
#include "report_checks.h"

#include "report/bitmap_report.h"
#include "report/icon_report.h"

#include <iterator>

namespace fuzzing {
namespace {

using kelmira::report::ReportOutcome;

// The signature is tested before the length, so an empty or one-byte input is no bitmap rather
// than a truncated one. With the signature in place, 2 to 53 bytes are truncated and 54 are
// enough: 14 for the file header and 40 for the information header.
ReportOutcome BitmapOutcome(const std::uint8_t* bytes, std::size_t count) {
    if (count < 2 || bytes[0] != 0x42 || bytes[1] != 0x4D) {
        return ReportOutcome::NotBitmap;
    }
    return count < 54 ? ReportOutcome::Truncated : ReportOutcome::Made;
}

ExpectedLines BitmapLines(const std::uint8_t* bytes) {
    // Width and height are multiplied as unsigned 64-bit numbers, and the cast below keeps the low
    // 32 bits. A top-down 2 x -2 image gives 2 x 4,294,967,294 x 3, whose low 32 bits read as -12
    // when signed.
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
    // The unsigned sum wraps like the image size does: -12 from the example above becomes 42.
    ExpectValue(lines, L"ファイルのサイズ:", Form::Signed, image_size + 54u);
    Require(lines.size() == 23, "the expected bitmap report is not 23 lines");
    return lines;
}

// With the entry count as index this is the end of the directory: two entries end at 6 + 32 = 38.
std::size_t EntryOffset(std::size_t index) {
    return 6 + 16 * index;
}

// Each test makes the next one's reads valid: 6 bytes hold the count, and the whole directory must
// be present before an entry's offset is read. An icon with no entries is complete, and the
// reserved and type fields play no part.
ReportOutcome IconOutcome(const std::uint8_t* bytes, std::size_t count) {
    if (count < 6) {
        return ReportOutcome::Truncated;
    }
    const std::size_t entries = Field(bytes, 4, 2);
    if (EntryOffset(entries) > count) {
        return ReportOutcome::Truncated;
    }
    for (std::size_t index = 0; index < entries; ++index) {
        // The sum is 64 bits wide because an offset of 0xFFFFFFFF plus 40 would wrap to 39 in 32
        // bits and pass. An end equal to the count is accepted: offset 22 fits a 62-byte file.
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
    std::uint64_t total = 6;
    for (std::size_t index = 0; index < entries; ++index) {
        const std::uint8_t* entry = bytes + EntryOffset(index);
        // A side of 0 counts as 0 pixels, not 256. A 16 x 16 image has 256 pixels and adds 16 +
        // 768 + 32 = 816 to the total.
        const std::uint32_t pixels = std::uint32_t{entry[0]} * entry[1];
        total += 16 + pixels * 3 + pixels / 8;

        ExpectSeparator(lines);
        ExpectValue(lines, L"画像の番号:", Form::Signed, static_cast<std::uint32_t>(index + 1));
        ExpectValue(lines, L"ディレクトリのサイズ", Form::Signed, 16);
        ExpectSeparator(lines);
        ExpectFields(lines, entry, kEntryFields, std::size(kEntryFields));
        ExpectSeparator(lines);
        ExpectValue(lines, L"インフォメーションのサイズ", Form::Signed, 40);
        ExpectSeparator(lines);
        ExpectInfoHeaderBlock(lines, bytes + Field(entry, 12, 4));
        ExpectSeparator(lines);
        ExpectValue(lines, L"ピクセルデータのサイズ:", Form::Signed, pixels * 3);
        ExpectValue(lines, L"透過データのサイズ:", Form::Signed, pixels / 8);
    }
    ExpectSeparator(lines);
    ExpectValue(lines, L"ファイルのサイズ:", Form::Signed, static_cast<std::uint32_t>(total));
    // Seven lines stand outside the loop; each entry adds 18 of its own and 11 from the
    // information header block.
    Require(lines.size() == 7 + 29 * entries,
            "the expected icon report is not 7 + 29 x idCount lines");
    return lines;
}

} // namespace

const ReportRules kBitmapRules = {kelmira::report::BuildBitmapReport, BitmapOutcome, BitmapLines};
const ReportRules kIconRules = {kelmira::report::BuildIconReport, IconOutcome, IconLines};

} // namespace fuzzing
