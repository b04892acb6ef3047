#include "report/info_header_block.h"

#include "report/report_lines.h"

namespace kelmira::report {
namespace {

using S = LineSource;

// Offsets count from the first byte of the header. The captions are kept word for word,
// full-width digits, "%ld" and the space before the last value included: users compare reports
// line by line with ones they kept.
constexpr LineSpec kInfoHeaderBlockRows[] = {
    {S::Field32, L"構造体に必要なバイト数:%ld\r\n", 0},
    {S::Field32, L"ビットマップの幅をピクセル単位で:%d\r\n", kInfoHeaderWidthField},
    {S::Field32, L"ビットマップの高さをピクセル単位で:%d\r\n", kInfoHeaderHeightField},
    {S::Field16, L"プレーンの数ですが１でなくてはいけません:%d\r\n", 12},
    {S::Field16, L"ピクセルあたりのビット数:%d\r\n", 14},
    {S::Field32, L"ビットマップの圧縮の種類を示します。０で圧縮なし:%ld\r\n", 16},
    {S::Field32, L"イメージのサイズをバイト単位:%ld\r\n", 20},
    {S::Field32, L"水平方向の解像度を 1 メートルあたりのピクセル単位で:%ld\r\n", 24},
    {S::Field32, L"垂直方向の解像度を 1 メートルあたりのピクセル単位で:%ld\r\n", 28},
    {S::Field32, L"ビットマップで実際に使用されるカラー インデックスの数:%ld\r\n", 32},
    {S::Field32, L"ビットマップを表示するために必要な色インデックスの数: %ld\r\n", 36},
};
constexpr LineTable kInfoHeaderBlock{kInfoHeaderBlockRows, kInfoHeaderSize, 0};
static_assert(kInfoHeaderBlock.ReadsInside());

} // namespace

void AppendInfoHeaderBlock(std::wstring& report, const std::uint8_t* header) {
    LineValues values;
    values.record = header;
    AppendLines(report, kInfoHeaderBlock, values);
}

std::size_t InfoHeaderBlockMaxLength() {
    return MaxLength(kInfoHeaderBlock);
}

} // namespace kelmira::report
