/*
 * Checks the text that the icon report makes from a file's bytes, and its refusals. The bytes hold
 * a 6-byte directory header, 16-byte entries and, at the offset each entry gives, a 40-byte
 * information header; the tests vary these and compare the result with fixed lines and with
 * ExpectedIconReport. A report has five opening lines, 29 for each image and two closing ones, and
 * SectionLine depends on that layout. Sizes come from the entry's 8-bit width and height, and the
 * total starts at 6 and is shown as a signed 32-bit number. Truncated files go through
 * ReportFromBytes, so that the message is checked too.
 */
#include "expected_output.h"
#include "fixture_bytes.h"
#include "report_oracle.h"

#include "analysis/analysis.h"
#include "report/icon_report.h"
#include "text/message_capacity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace fixtures;
using kelmira::report::BuildIconReport;
using kelmira::report::ReportOutcome;

namespace {

// The lines of the report, which must be the tests' own reading of the bytes in every line.
std::vector<std::wstring> IconLines(const Bytes& bytes) {
    // EXPECT is used because ASSERT returns without a value and compiles only in a void function.
    // The lines are therefore handed back even after a failure, and callers that index them
    // directly check the count first.
    std::wstring report;
    EXPECT_EQ(BuildIconReport(bytes.data(), bytes.size(), report), ReportOutcome::Made);
    EXPECT_TRUE(SameReport(report, ExpectedIconReport(bytes)));
    return SplitLines(report);
}

IconImage Image(std::uint8_t width, std::uint8_t height) {
    IconImage image;
    image.width = width;
    image.height = height;
    // The information header carries twice the entry's height, as icon files do to count the mask
    // rows. The doubled value also shows which of the two heights a report line was taken from.
    image.data = InfoHeader(width, height * 2u, 32, 0);
    return image;
}

// Lines of image n's section (n from 1), counted from 1 within the section.
const std::wstring& SectionLine(const std::vector<std::wstring>& lines, std::size_t image,
                                std::size_t line) {
    return lines.at(5 + 29 * (image - 1) + (line - 1));
}

TEST(IconReport, WorkedExampleIsAppendedToWhatTheReportHeld) {
    const Bytes bytes = WorkedExampleIcon();
    std::wstring report = L"an earlier report\r\n";
    ASSERT_EQ(BuildIconReport(bytes.data(), bytes.size(), report), ReportOutcome::Made);
    EXPECT_EQ(report, L"an earlier report\r\n" + Report(WorkedExampleIconLines()));
    EXPECT_TRUE(SameReport(ExpectedIconReport(bytes), Report(WorkedExampleIconLines())))
        << "the tests' own reading of the bytes";
}

// Two images whose information headers lie in the other order than their entries. Every byte but
// those of idCount and the two offsets differs from every other and is 0x80 or more: every 8-bit
// field is 128 or more, every 16-bit one 0x8000 or more, every 32-bit one but the offsets has its
// high bit set, and a field read from another entry or header, at another offset, with another
// width, in the other byte order or with a sign shows another number.
Bytes DistinctFieldsIcon() {
    // The size is 118 bytes and the last one gets 0x80 + 117 = 0xF5, so no value wraps round to an
    // earlier one. The count and offsets have to be written after the fill, or it would overwrite
    // them.
    Bytes bytes(6 + 2 * 16 + 2 * 40);
    for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
        bytes[offset] = static_cast<std::uint8_t>(0x80 + offset);
    }
    PutU16(bytes, 4, 2);
    PutU32(bytes, 6 + 12, 78);      // image 1: the second header
    PutU32(bytes, 6 + 16 + 12, 38); // image 2: the first header, right behind the directory
    return bytes;
}

// Image 1 takes its directory fields from offset 6 on (0x86 is 134) and its information header
// from offset 78, where 0xD1D0CFCE shows as -774844466. The pixel and mask sizes use 134 x 135
// from the entry; the header's width and height, negative here, are shown but play no part in
// them.
std::vector<std::wstring> DistinctFieldsLines() {
    return {
        L"ファイルヘッダーのサイズ6",
        kSeparator,
        L"予約済み(常に0):33152",
        L"タイプ(アイコン(.ico)は1、カーソル(.cur)は2):33666",
        L"このファイルにあるアイコンの数:2",
        kSeparator,
        L"画像の番号:1",
        L"ディレクトリのサイズ16",
        kSeparator,
        L"幅:134",
        L"高さ:135",
        L"カラーパレットの色数(カラーパレットを含まない場合は0):136",
        L"予約済み。(常に0):137",
        L"カラープレーン数:35722",
        L"ピクセル毎のビット数:36236",
        L"ビットマップデータのバイト数:-1852797042",
        L"ビットマップデータまでのファイル内オフセット:78",
        kSeparator,
        L"インフォメーションのサイズ40",
        kSeparator,
        L"構造体に必要なバイト数:-774844466",
        L"ビットマップの幅をピクセル単位で:-707472430",
        L"ビットマップの高さをピクセル単位で:-640100394",
        L"プレーンの数ですが１でなくてはいけません:56282",
        L"ピクセルあたりのビット数:56796",
        L"ビットマップの圧縮の種類を示します。０で圧縮なし:-505356322",
        L"イメージのサイズをバイト単位:-437984286",
        L"水平方向の解像度を 1 メートルあたりのピクセル単位で:-370612250",
        L"垂直方向の解像度を 1 メートルあたりのピクセル単位で:-303240214",
        L"ビットマップで実際に使用されるカラー インデックスの数:-235868178",
        L"ビットマップを表示するために必要な色インデックスの数: -168496142",
        kSeparator,
        L"ピクセルデータのサイズ:54270", // 134 x 135 x 3
        L"透過データのサイズ:2261",      // 18090 / 8, the remainder dropped
        kSeparator,
        L"画像の番号:2",
        L"ディレクトリのサイズ16",
        kSeparator,
        L"幅:150",
        L"高さ:151",
        L"カラーパレットの色数(カラーパレットを含まない場合は0):152",
        L"予約済み。(常に0):153",
        L"カラープレーン数:39834",
        L"ピクセル毎のビット数:40348",
        L"ビットマップデータのバイト数:-1583308898",
        L"ビットマップデータまでのファイル内オフセット:38",
        kSeparator,
        L"インフォメーションのサイズ40",
        kSeparator,
        L"構造体に必要なバイト数:-1448564826",
        L"ビットマップの幅をピクセル単位で:-1381192790",
        L"ビットマップの高さをピクセル単位で:-1313820754",
        L"プレーンの数ですが１でなくてはいけません:46002",
        L"ピクセルあたりのビット数:46516",
        L"ビットマップの圧縮の種類を示します。０で圧縮なし:-1179076682",
        L"イメージのサイズをバイト単位:-1111704646",
        L"水平方向の解像度を 1 メートルあたりのピクセル単位で:-1044332610",
        L"垂直方向の解像度を 1 メートルあたりのピクセル単位で:-976960574",
        L"ビットマップで実際に使用されるカラー インデックスの数:-909588538",
        L"ビットマップを表示するために必要な色インデックスの数: -842216502",
        kSeparator,
        L"ピクセルデータのサイズ:67950", // 150 x 151 x 3
        L"透過データのサイズ:2831",      // 22650 / 8, the remainder dropped
        kSeparator,
        L"ファイルのサイズ:127350", // 6 + (16 + 54270 + 2261) + (16 + 67950 + 2831)
    };
}

TEST(IconReport, DistinctFieldsEveryLineAsWrittenOut) {
    const Bytes bytes = DistinctFieldsIcon();
    std::wstring report = L"an earlier report\r\n";
    ASSERT_EQ(BuildIconReport(bytes.data(), bytes.size(), report), ReportOutcome::Made);
    EXPECT_TRUE(SameReport(report, L"an earlier report\r\n" + Report(DistinctFieldsLines())));
    EXPECT_TRUE(SameReport(ExpectedIconReport(bytes), Report(DistinctFieldsLines())))
        << "the tests' own reading of the bytes";
}

// idCount 32768, past the largest signed 16-bit number, with a complete directory: every entry
// alike, its bytes 0x80 or more, all sharing the one information header behind the directory.
TEST(IconReport, CountOf32768IsReportedWhole) {
    // Read as a signed 16-bit number, this count would be -32768, and a loop up to it would report
    // no image at all.
    constexpr std::size_t kEntries = 32768;
    constexpr std::size_t kHeader = 6 + 16 * kEntries;
    Bytes bytes(kHeader + 40);
    PutU16(bytes, 0, 0x8180);
    PutU16(bytes, 2, 0x8382);
    PutU16(bytes, 4, static_cast<std::uint16_t>(kEntries));
    // The last four bytes are only a place for the offset, which is written into each copy below.
    const Bytes entry = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
                         0xF9, 0xFA, 0xFB, 0xFC, 0,    0,    0,    0};
    for (std::size_t index = 0; index < kEntries; ++index) {
        std::copy(entry.begin(), entry.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(6 + 16 * index));
        PutU32(bytes, 6 + 16 * index + 12, static_cast<std::uint32_t>(kHeader));
    }
    for (std::size_t offset = 0; offset < 40; ++offset) {
        bytes[kHeader + offset] = static_cast<std::uint8_t>(0x80 + offset);
    }

    std::wstring report;
    ASSERT_EQ(BuildIconReport(bytes.data(), bytes.size(), report), ReportOutcome::Made);
    EXPECT_TRUE(SameReport(report, ExpectedIconReport(bytes)));
    const std::vector<std::wstring> lines = SplitLines(report);
    // The count is checked before the lines are indexed; it comes to 7 + 29 x 32768 = 950279.
    ASSERT_EQ(lines.size(), 7 + 29 * kEntries);
    EXPECT_EQ(lines[4], L"このファイルにあるアイコンの数:32768");
    EXPECT_EQ(SectionLine(lines, kEntries, 2), L"画像の番号:32768");
    // The entry's bytes 0xF5 and 0xF6, low byte first, are 0xF6F5 = 63221, still unsigned. The
    // shared header starts with 0x83828180, a 32-bit field, and so shows as negative.
    EXPECT_EQ(SectionLine(lines, kEntries, 9), L"カラープレーン数:63221");
    EXPECT_EQ(SectionLine(lines, kEntries, 16), L"構造体に必要なバイト数:-2088599168");
    // 6 + 32768 x (16 + 241 x 242 x 3 + 58322 / 8) = 5972688902, which is 1677721606 modulo 2^32.
    EXPECT_EQ(lines.back(), L"ファイルのサイズ:1677721606");
}

// A directory without entries is a valid report, not a refusal: the five opening lines, then the
// closing separator and a total that is just the 6-byte directory header.
TEST(IconReport, NoEntriesGiveSevenLines) {
    const std::vector<std::wstring> lines = IconLines(MakeIcon({}));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], L"このファイルにあるアイコンの数:0");
    EXPECT_EQ(lines[5], kSeparator);
    EXPECT_EQ(lines[6], L"ファイルのサイズ:6");
}

// Different sizes show whether an image's lines were taken from its neighbour. The mask size is
// width x height / 8 rounded down, so 2 x 2 gives 0 and 4 x 4 gives 2. The total is 6 + (16 + 12 +
// 0) + (16 + 48 + 2) + (16 + 192 + 8) = 316.
TEST(IconReport, ThreeImagesEachFromTheirOwnEntryAndHeader) {
    const std::vector<std::wstring> lines =
        IconLines(MakeIcon({Image(2, 2), Image(4, 4), Image(8, 8)}));
    ASSERT_EQ(lines.size(), 7u + 3 * 29);
    const wchar_t* widths[] = {L"幅:2", L"幅:4", L"幅:8"};
    const wchar_t* header_heights[] = {L"ビットマップの高さをピクセル単位で:4",
                                       L"ビットマップの高さをピクセル単位で:8",
                                       L"ビットマップの高さをピクセル単位で:16"};
    const wchar_t* pixels[] = {L"ピクセルデータのサイズ:12", L"ピクセルデータのサイズ:48",
                               L"ピクセルデータのサイズ:192"};
    const wchar_t* masks[] = {L"透過データのサイズ:0", L"透過データのサイズ:2",
                              L"透過データのサイズ:8"};
    for (std::size_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(SectionLine(lines, n, 2), L"画像の番号:" + std::to_wstring(n));
        EXPECT_EQ(SectionLine(lines, n, 5), widths[n - 1]);
        EXPECT_EQ(SectionLine(lines, n, 18), header_heights[n - 1]);
        EXPECT_EQ(SectionLine(lines, n, 28), pixels[n - 1]);
        EXPECT_EQ(SectionLine(lines, n, 29), masks[n - 1]);
    }
    EXPECT_EQ(lines.back(), L"ファイルのサイズ:316");
}

// A stored zero is shown and multiplied as zero, not taken for 256, so the total is 6 + 16 = 22.
TEST(IconReport, ZeroByZeroEntryAddsOnlyTheEntrySize) {
    const std::vector<std::wstring> lines = IconLines(MakeIcon({Image(0, 0)}));
    EXPECT_EQ(SectionLine(lines, 1, 5), L"幅:0");
    EXPECT_EQ(SectionLine(lines, 1, 6), L"高さ:0");
    EXPECT_EQ(SectionLine(lines, 1, 28), L"ピクセルデータのサイズ:0");
    EXPECT_EQ(SectionLine(lines, 1, 29), L"透過データのサイズ:0");
    EXPECT_EQ(lines.back(), L"ファイルのサイズ:22");
}

// The type and the reserved fields are reported, never a ground for refusal, and the stated data
// size is not held against the file's length. All bits set show as 65535 in a 16-bit field but as
// -1 in a 32-bit one. The mask size is 225 / 8, cut to 28.
TEST(IconReport, CursorTypeAndOddFieldsAreShownAsStored) {
    IconImage image = Image(15, 15);
    image.reserved = 7;
    image.planes = 0xFFFF;
    image.bytes_in_res = 0xFFFFFFFF;
    const std::vector<std::wstring> lines = IconLines(MakeIcon({image}, 2, 9));
    EXPECT_EQ(lines[2], L"予約済み(常に0):9");
    EXPECT_EQ(lines[3], L"タイプ(アイコン(.ico)は1、カーソル(.cur)は2):2");
    EXPECT_EQ(SectionLine(lines, 1, 8), L"予約済み。(常に0):7");
    EXPECT_EQ(SectionLine(lines, 1, 9), L"カラープレーン数:65535");
    EXPECT_EQ(SectionLine(lines, 1, 11), L"ビットマップデータのバイト数:-1");
    EXPECT_EQ(SectionLine(lines, 1, 28), L"ピクセルデータのサイズ:675");
    EXPECT_EQ(SectionLine(lines, 1, 29), L"透過データのサイズ:28");
}

// The image data is not examined for its format: the first four PNG bytes, low byte first, are
// 0x474E5089 = 1196314761 and appear as the header's size. The big-endian chunk length 13 turns
// into 0x0D000000 = 218103808 for the same reason.
TEST(IconReport, PngStreamIsReadAsAnInformationHeader) {
    IconImage image = Image(0, 0);
    image.data = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // The sixteen bytes above are fewer than an information header; without the padding the file
    // would be refused as truncated.
    image.data.resize(60, 0);
    const std::vector<std::wstring> lines = IconLines(MakeIcon({image}));
    EXPECT_EQ(SectionLine(lines, 1, 16), L"構造体に必要なバイト数:1196314761");
    EXPECT_EQ(SectionLine(lines, 1, 17), L"ビットマップの幅をピクセル単位で:169478669");
    EXPECT_EQ(SectionLine(lines, 1, 18), L"ビットマップの高さをピクセル単位で:218103808");
    EXPECT_EQ(SectionLine(lines, 1, 19), L"プレーンの数ですが１でなくてはいけません:18505");
}

TEST(IconReport, SizeTotalWrapsToNegative) {
    // 10568 entries of 255 x 255 sum to 6 + 10568 x 203219 = 2147618398, past 2^31 - 1.
    constexpr std::size_t kEntries = 10568;
    // All entries point at one zero-filled header, which keeps the file small. An entry adds 16 +
    // 195075 + 8128 = 203219, and 10568 is the smallest count that passes the limit: one entry
    // fewer totals 2147415179.
    Bytes bytes(6 + 16 * kEntries + 40, 0);
    PutU16(bytes, 4, kEntries);
    for (std::size_t i = 0; i < kEntries; ++i) {
        bytes[6 + 16 * i] = 255;
        bytes[6 + 16 * i + 1] = 255;
        PutU32(bytes, 6 + 16 * i + 12, static_cast<std::uint32_t>(6 + 16 * kEntries));
    }
    const std::vector<std::wstring> lines = IconLines(bytes);
    ASSERT_EQ(lines.size(), 7 + 29 * kEntries);
    EXPECT_EQ(SectionLine(lines, 1, 28), L"ピクセルデータのサイズ:195075");
    EXPECT_EQ(SectionLine(lines, 1, 29), L"透過データのサイズ:8128");
    EXPECT_EQ(lines.back(), L"ファイルのサイズ:-2147348898");
}

// Refusals leave the caller's report exactly as it was.
struct TruncationCase {
    const char* name;
    // No flag for the kind of refusal is needed, unlike in the bitmap cases, because every case
    // here expects the truncation message.
    Bytes bytes;
};

// The whole file has 1150 bytes and its information header spans offsets 22 to 61, so a cut at 62
// or more leaves the header complete.
Bytes WorkedExampleCut(std::size_t length) {
    Bytes bytes = WorkedExampleIcon();
    bytes.resize(length);
    return bytes;
}

Bytes WithImageOffset(std::uint32_t offset) {
    Bytes bytes = WorkedExampleIcon();
    // Offset 18 is 6 + 12, the last field of the only entry.
    PutU32(bytes, 18, offset);
    return bytes;
}

// Two images, the second one's header starting 39 bytes before the end.
Bytes SecondHeaderOnePast() {
    // The first image is complete, so the fault appears only at the second one. Together with the
    // unchanged report that the test demands, this shows that no lines of the first image are left
    // behind.
    Bytes bytes = MakeIcon({Image(2, 2), Image(4, 4)});
    PutU32(bytes, 6 + 16 + 12, static_cast<std::uint32_t>(bytes.size() - 39));
    return bytes;
}

// The count claims one entry but only 15 of its 16 bytes are there, so the directory's own length
// has to be checked before any offset is read from it.
Bytes DirectoryRunsPastEnd() {
    Bytes bytes = MakeIcon({});
    PutU16(bytes, 4, 1);
    bytes.resize(6 + 15);
    return bytes;
}

void PrintTo(const TruncationCase& c, std::ostream* os) {
    *os << c.name;
}

class IconTruncations : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(IconTruncations, RefusedWithReportUnchanged) {
    const Bytes& bytes = GetParam().bytes;
    const std::wstring path = L"C:\\icons\\cut.ico";
    std::wstring report = L"kept\r\n";
    // Reserved before the pointer is taken, so that the later comparison also notices a report
    // that was rebuilt elsewhere and moved in.
    report.reserve(1000);
    const wchar_t* const storage = report.data();
    wchar_t message[kelmira::buffer_sizes::kMessageCapacity];

    EXPECT_EQ(kelmira::ReportFromBytes(kelmira::kIconAnalysis, path.c_str(), bytes.data(),
                                       bytes.size(), report, message),
              0);
    EXPECT_EQ(message, TruncatedMessage(path));
    EXPECT_EQ(report, L"kept\r\n");
    EXPECT_EQ(report.data(), storage);
}

// The offsets probe the bounds check itself. 1150 - 39 + 40 is 1151, one byte too many. 0xFFFFFFFF
// + 40 would be 39 in 32-bit arithmetic and seem to fit, and 0x80000000 would be negative, hence
// below the file's length, if taken as signed. The check must hold for the full unsigned range
// without wrapping.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconTruncations,
    ::testing::Values(TruncationCase{"Empty", {}}, TruncationCase{"FiveBytes", WorkedExampleCut(5)},
                      TruncationCase{"DirectoryRunsPastEnd", DirectoryRunsPastEnd()},
                      TruncationCase{"HeaderOneByteShort", WorkedExampleCut(22 + 39)},
                      TruncationCase{"OffsetThirtyNineFromEnd", WithImageOffset(1150 - 39)},
                      TruncationCase{"OffsetPastEnd", WithImageOffset(0xFFFFFFFF)},
                      // 2^32 - 40: the header's end wraps to 0 in 32 bits.
                      TruncationCase{"HeaderEndWrapsToZero", WithImageOffset(0xFFFFFFD8)},
                      TruncationCase{"OffsetWithHighBit", WithImageOffset(0x80000000)},
                      TruncationCase{"SecondHeaderOneBytePastEnd", SecondHeaderOnePast()}),
    [](const auto& info) { return std::string(info.param.name); });

// Both ways of ending a header exactly at the last byte are accepted: a file cut to 62 bytes, and
// an offset of 1110 in the 1150-byte file. The pixel data may be missing altogether; one image
// still gives 5 + 29 + 2 = 36 lines.
TEST(IconReport, HeaderEndingAtTheLastByteIsEnough) {
    const std::vector<std::wstring> lines = IconLines(WorkedExampleCut(22 + 40));
    EXPECT_EQ(lines.size(), 36u);
    const std::vector<std::wstring> at_end = IconLines(WithImageOffset(1150 - 40));
    EXPECT_EQ(SectionLine(at_end, 1, 12), L"ビットマップデータまでのファイル内オフセット:1110");
}

// Three entries and nothing else: the file ends with the directory, and every entry's header is
// the 40 bytes from offset 14, inside the directory itself.
TEST(IconReport, DirectoryEndingAtTheLastByteIsEnough) {
    // The resize drops the images' own headers, leaving 54 bytes, so the offsets have to be
    // redirected: 14 + 40 ends exactly at 54. Offset 14 lies within the first entry, which shows
    // that a header may overlap the directory and is bounded only by the end of the file.
    Bytes bytes = MakeIcon({Image(2, 2), Image(4, 4), Image(8, 8)});
    bytes.resize(6 + 3 * 16);
    for (std::size_t index = 0; index < 3; ++index) {
        PutU32(bytes, 6 + 16 * index + 12, 14);
    }
    const std::vector<std::wstring> lines = IconLines(bytes);
    ASSERT_EQ(lines.size(), 7u + 3 * 29);
    EXPECT_EQ(SectionLine(lines, 3, 12), L"ビットマップデータまでのファイル内オフセット:14");
}

} // namespace
