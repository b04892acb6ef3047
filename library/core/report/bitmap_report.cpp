#include "report/bitmap_report.h"

#include "report/info_header_block.h"
#include "report/report_lines.h"

namespace kelmira::report {
namespace {

using S = LineSource;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
static_assert(kInfoHeaderHeightField + 4 <= kInfoHeaderSize);

// Values computed from the information header's width and height.
enum Computed : std::uint32_t { kImageSize, kFileSize, kComputedCount };

// The report in its order: these lines, the information-header block, then kBitmapTail.
// Offsets count from the start of the file. Captions and conversions are kept exactly as users
// have always read them (no colon after the two structure sizes, "%0x").
constexpr LineSpec kBitmapHeadRows[] = {
    {S::Constant, L"ファイルヘッダーのサイズ%u\r\n", kFileHeaderSize},
    {S::Separator, nullptr, 0},
    {S::Field16, L"ファイルタイプ:0x%0x\r\n", 0},
    {S::Field32, L"ファイルサイズ:%d\r\n", 2},
    {S::Field32, L"ファイル先頭からピクセルデータまでのオフセット:%d\r\n", 10},
    {S::Separator, nullptr, 0},
    {S::Constant, L"インフォメーションのサイズ%d\r\n", kInfoHeaderSize},
    {S::Separator, nullptr, 0},
};
constexpr LineTable kBitmapHead{kBitmapHeadRows, kFileHeaderSize, 0};
static_assert(kBitmapHead.ReadsInside());

constexpr LineSpec kBitmapTailRows[] = {
    {S::Separator, nullptr, 0},
    {S::Computed, L"イメージのサイズ:%d\r\n", kImageSize},
    {S::Separator, nullptr, 0},
    {S::Computed, L"ファイルのサイズ:%d\r\n", kFileSize},
};
constexpr LineTable kBitmapTail{kBitmapTailRows, 0, kComputedCount};
static_assert(kBitmapTail.ReadsInside());

} // namespace

ReportOutcome BuildBitmapReport(const std::uint8_t* bytes, std::size_t count,
                                std::wstring& report) {
    if (count < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        return ReportOutcome::NotBitmap;
    }
    if (count < kHeadersSize) {
        return ReportOutcome::Truncated;
    }
    const std::uint8_t* info_header = bytes + kFileHeaderSize;
    const std::uint32_t width = ReadU32(info_header + kInfoHeaderWidthField);
    const std::uint32_t height = ReadU32(info_header + kInfoHeaderHeightField);

    // Three bytes a pixel, no row padding, no colour table, whatever the file stores; sizes wrap
    // modulo 2^32. On purpose: the bare pixel bytes of a 24-bit picture of this width and height,
    // to compare with the stored sizes above, not a second reading of them.
    std::uint32_t computed[kComputedCount];
    computed[kImageSize] = width * height * 3u;
    computed[kFileSize] = computed[kImageSize] + static_cast<std::uint32_t>(kHeadersSize);

    LineValues values;
    values.record = bytes;
    values.computed = computed;
    report.reserve(report.size() + MaxLength(kBitmapHead) + InfoHeaderBlockMaxLength() +
                   MaxLength(kBitmapTail));
    AppendLines(report, kBitmapHead, values);
    AppendInfoHeaderBlock(report, info_header);
    AppendLines(report, kBitmapTail, values);
    return ReportOutcome::Made;
}

} // namespace kelmira::report
