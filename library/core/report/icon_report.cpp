#include "report/icon_report.h"

#include "report/info_header_block.h"
#include "report/report_lines.h"

#include <vector>

namespace kelmira::report {
namespace {

using S = LineSource;

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kDirectoryEntrySize = 16;
// Where the directory header keeps the number of images.
constexpr std::size_t kImageCountField = 4;
// Where a directory entry keeps the file offset of its image's information header.
constexpr std::size_t kImageOffsetField = 12;
static_assert(kImageOffsetField + 4 <= kDirectoryEntrySize);

// Offsets count from the start of the file.
constexpr LineSpec kDirectoryHeaderRows[] = {
    {S::Constant, L"ファイルヘッダーのサイズ%d\r\n", kDirectoryHeaderSize},
    {S::Separator, nullptr, 0},
    {S::Field16, L"予約済み(常に0):%d\r\n", 0},
    {S::Field16, L"タイプ(アイコン(.ico)は1、カーソル(.cur)は2):%d\r\n", 2},
    {S::Field16, L"このファイルにあるアイコンの数:%d\r\n", kImageCountField},
};
constexpr LineTable kDirectoryHeader{kDirectoryHeaderRows, kDirectoryHeaderSize, 0};
static_assert(kDirectoryHeader.ReadsInside());

enum SectionValue : std::uint32_t { kImageNumber, kPixelSize, kMaskSize, kSectionValueCount };

// An image's section in its order: these lines, the information-header block of the image,
// then kImageSectionTail. Offsets count from the start of the image's directory entry.
constexpr LineSpec kImageSectionHeadRows[] = {
    {S::Separator, nullptr, 0},
    {S::Computed, L"画像の番号:%d\r\n", kImageNumber},
    {S::Constant, L"ディレクトリのサイズ%d\r\n", kDirectoryEntrySize},
    {S::Separator, nullptr, 0},
    {S::Field8, L"幅:%d\r\n", 0},
    {S::Field8, L"高さ:%d\r\n", 1},
    {S::Field8, L"カラーパレットの色数(カラーパレットを含まない場合は0):%d\r\n", 2},
    {S::Field8, L"予約済み。(常に0):%d\r\n", 3},
    {S::Field16, L"カラープレーン数:%d\r\n", 4},
    {S::Field16, L"ピクセル毎のビット数:%d\r\n", 6},
    {S::Field32, L"ビットマップデータのバイト数:%d\r\n", 8},
    {S::Field32, L"ビットマップデータまでのファイル内オフセット:%d\r\n", kImageOffsetField},
    {S::Separator, nullptr, 0},
    {S::Constant, L"インフォメーションのサイズ%d\r\n", kInfoHeaderSize},
    {S::Separator, nullptr, 0},
};
constexpr LineTable kImageSectionHead{kImageSectionHeadRows, kDirectoryEntrySize,
                                      kSectionValueCount};
static_assert(kImageSectionHead.ReadsInside());

constexpr LineSpec kImageSectionTailRows[] = {
    {S::Separator, nullptr, 0},
    {S::Computed, L"ピクセルデータのサイズ:%d\r\n", kPixelSize},
    {S::Computed, L"透過データのサイズ:%d\r\n", kMaskSize},
};
constexpr LineTable kImageSectionTail{kImageSectionTailRows, 0, kSectionValueCount};
static_assert(kImageSectionTail.ReadsInside());

enum TotalValue : std::uint32_t { kSizeTotal, kTotalValueCount };

constexpr LineSpec kTotalsRows[] = {
    {S::Separator, nullptr, 0},
    {S::Computed, L"ファイルのサイズ:%d\r\n", kSizeTotal},
};
constexpr LineTable kTotals{kTotalsRows, 0, kTotalValueCount};
static_assert(kTotals.ReadsInside());

const std::uint8_t* DirectoryEntry(const std::uint8_t* bytes, std::size_t index) {
    return bytes + kDirectoryHeaderSize + kDirectoryEntrySize * index;
}

std::uint32_t ImageOffset(const std::uint8_t* entry) {
    return ReadU32(entry + kImageOffsetField);
}

// True when the directory and every entry's 40-byte information header lie inside the bytes:
// the records that the tables read.
bool IsComplete(const std::uint8_t* bytes, std::size_t count, std::size_t entries) {
    if (count < kDirectoryHeader.record_size + kImageSectionHead.record_size * entries) {
        return false;
    }
    for (std::size_t index = 0; index < entries; ++index) {
        const std::uint32_t offset = ImageOffset(DirectoryEntry(bytes, index));
        if (count < kInfoHeaderSize || offset > count - kInfoHeaderSize) {
            return false;
        }
    }
    return true;
}

} // namespace

ReportOutcome BuildIconReport(const std::uint8_t* bytes, std::size_t count, std::wstring& report) {
    if (count < kDirectoryHeader.record_size) {
        return ReportOutcome::Truncated;
    }
    const std::size_t entries = ReadU16(bytes + kImageCountField);
    if (!IsComplete(bytes, count, entries)) {
        return ReportOutcome::Truncated;
    }

    // The entry table, kept as the format defines it though the lines read each entry in place.
    std::vector<const std::uint8_t*> entry_table(entries);
    report.reserve(report.size() + MaxLength(kDirectoryHeader) +
                   entries * (MaxLength(kImageSectionHead) + InfoHeaderBlockMaxLength() +
                              MaxLength(kImageSectionTail)) +
                   MaxLength(kTotals));

    LineValues header_values;
    header_values.record = bytes;
    AppendLines(report, kDirectoryHeader, header_values);

    std::uint32_t totals[kTotalValueCount];
    totals[kSizeTotal] = kDirectoryHeaderSize; // wraps modulo 2^32
    for (std::size_t index = 0; index < entries; ++index) {
        const std::uint8_t* entry = DirectoryEntry(bytes, index);
        entry_table[index] = entry;

        // Three bytes and one mask bit a pixel, from the entry's 8-bit width and height, with
        // no row padding: the same bare estimate as the bitmap report's, on purpose, whatever
        // bit count the image has (see BuildBitmapReport).
        const std::uint32_t pixels = static_cast<std::uint32_t>(entry[0]) * entry[1];
        std::uint32_t section[kSectionValueCount];
        section[kImageNumber] = static_cast<std::uint32_t>(index + 1);
        section[kPixelSize] = pixels * 3u;
        section[kMaskSize] = pixels / 8u;
        // The entry size is 16; the total itself is meant to wrap.
        totals[kSizeTotal] += static_cast<std::uint32_t>(kDirectoryEntrySize) +
                              section[kPixelSize] + section[kMaskSize];

        LineValues values;
        values.record = entry;
        values.computed = section;
        AppendLines(report, kImageSectionHead, values);
        AppendInfoHeaderBlock(report, bytes + ImageOffset(entry));
        AppendLines(report, kImageSectionTail, values);
    }

    LineValues total_values;
    total_values.computed = totals;
    AppendLines(report, kTotals, total_values);
    return ReportOutcome::Made;
}

} // namespace kelmira::report
