/*
 * Checks the text that the bitmap report makes from a file's bytes, and its refusals. Fixture
 * bytes go through BuildBitmapReport, and the result is held against lines written out by hand,
 * against ExpectedBitmapReport, or against both; refused bytes go through ReportFromBytes, so that
 * the message is checked with them. The two computed size lines are width x height x 3 and that
 * plus 54, shown as signed 32-bit numbers, so a wrapped or negative size is an expected result
 * here. A change to a fixture's bytes needs a matching change in its written lines.
 */
#include "expected_output.h"
#include "fixture_bytes.h"
#include "report_oracle.h"

#include "analysis/analysis.h"
#include "report/bitmap_report.h"
#include "text/message_capacity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fixtures;
using kelmira::report::BuildBitmapReport;
using kelmira::report::ReportOutcome;

namespace {

// BuildBitmapReport appends, while ReportFromBytes replaces what the report held, so the earlier
// line must still stand in front. The last check ties ExpectedBitmapReport to lines written by
// hand, because BitmapValues relies on it for the lines that its cases do not spell out.
TEST(BitmapReport, WorkedExampleIsAppendedToWhatTheReportHeld) {
    const Bytes bytes = WorkedExampleBitmap();
    std::wstring report = L"an earlier report\r\n";
    ASSERT_EQ(BuildBitmapReport(bytes.data(), bytes.size(), report), ReportOutcome::Made);
    EXPECT_EQ(report, L"an earlier report\r\n" + Report(WorkedExampleBitmapLines()));
    EXPECT_TRUE(SameReport(ExpectedBitmapReport(bytes), Report(WorkedExampleBitmapLines())))
        << "the tests' own reading of the bytes";
}

// Every byte after the signature differs from every other and is 0x80 or more: both 16-bit
// fields are 0x8000 or more, every 32-bit field has its high bit set, and a field read at
// another offset, with another width, in the other byte order or with a sign shows another
// number. The reserved words in between are filled as well.
Bytes DistinctFieldsBitmap() {
    Bytes bytes(54);
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The last byte is 0x80 + 53 = 0xB5, so the sum never leaves eight bits and no two values
    // meet.
    for (std::size_t offset = 2; offset < bytes.size(); ++offset) {
        bytes[offset] = static_cast<std::uint8_t>(0x80 + offset);
    }
    return bytes;
}

// The field values follow from the offsets, low byte first: the file size at offset 2 is
// 0x85848382, or 2240054146, which shows as -2054913150 once 2^32 is taken off. The 16-bit fields
// stay unsigned, so the planes, 0x9B9A, show as 39834. The sizes 14 and 40 are constants of the
// report, not read from the bytes.
std::vector<std::wstring> DistinctFieldsLines() {
    return {
        L"ファイルヘッダーのサイズ14",
        kSeparator,
        L"ファイルタイプ:0x4d42",
        L"ファイルサイズ:-2054913150",
        L"ファイル先頭からピクセルデータまでのオフセット:-1920169078",
        kSeparator,
        L"インフォメーションのサイズ40",
        kSeparator,
        L"構造体に必要なバイト数:-1852797042",
        L"ビットマップの幅をピクセル単位で:-1785425006",
        L"ビットマップの高さをピクセル単位で:-1718052970",
        L"プレーンの数ですが１でなくてはいけません:39834",
        L"ピクセルあたりのビット数:40348",
        L"ビットマップの圧縮の種類を示します。０で圧縮なし:-1583308898",
        L"イメージのサイズをバイト単位:-1515936862",
        L"水平方向の解像度を 1 メートルあたりのピクセル単位で:-1448564826",
        L"垂直方向の解像度を 1 メートルあたりのピクセル単位で:-1381192790",
        L"ビットマップで実際に使用されるカラー インデックスの数:-1313820754",
        L"ビットマップを表示するために必要な色インデックスの数: -1246448718",
        kSeparator,
        L"イメージのサイズ:2052898980",
        kSeparator,
        L"ファイルのサイズ:2052899034",
    };
}

// A 24-bit bitmap of 4 x 4 pixels with the 12-byte BITMAPCOREHEADER (16-bit width and height,
// planes, bit count), 74 bytes: the pixel bytes, each distinct and 0x80 or more, start at
// offset 26, where the 40-byte layout that the report reads has its planes.
Bytes CoreHeaderBitmap() {
    // The two headers take 14 + 12 bytes and the pixels 4 x 4 x 3 = 48.
    Bytes bytes(74);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutU32(bytes, 2, 74);
    PutU32(bytes, 10, 26);
    PutU32(bytes, 14, 12);
    PutU16(bytes, 18, 4);
    PutU16(bytes, 20, 4);
    PutU16(bytes, 22, 1);
    PutU16(bytes, 24, 24);
    for (std::size_t offset = 26; offset < bytes.size(); ++offset) {
        bytes[offset] = static_cast<std::uint8_t>(0x80 + (offset - 26));
    }
    return bytes;
}

// The image size can be followed by hand: (4 + 4 x 65536) x (1 + 24 x 65536) leaves 4 + 100 x
// 65536 = 6553604 once multiples of 2^32 drop out, and three times that is 19660812.
std::vector<std::wstring> CoreHeaderLines() {
    return {
        L"ファイルヘッダーのサイズ14",
        kSeparator,
        L"ファイルタイプ:0x4d42",
        L"ファイルサイズ:74",
        L"ファイル先頭からピクセルデータまでのオフセット:26",
        kSeparator,
        L"インフォメーションのサイズ40",
        kSeparator,
        L"構造体に必要なバイト数:12",
        L"ビットマップの幅をピクセル単位で:262148",    // width 4 and height 4, as one 32-bit number
        L"ビットマップの高さをピクセル単位で:1572865", // planes 1 and bit count 24
        L"プレーンの数ですが１でなくてはいけません:33152",
        L"ピクセルあたりのビット数:33666",
        L"ビットマップの圧縮の種類を示します。０で圧縮なし:-2021227132",
        L"イメージのサイズをバイト単位:-1953855096",
        L"水平方向の解像度を 1 メートルあたりのピクセル単位で:-1886483060",
        L"垂直方向の解像度を 1 メートルあたりのピクセル単位で:-1819111024",
        L"ビットマップで実際に使用されるカラー インデックスの数:-1751738988",
        L"ビットマップを表示するために必要な色インデックスの数: -1684366952",
        kSeparator,
        L"イメージのサイズ:19660812", // 262148 x 1572865 x 3 modulo 2^32
        kSeparator,
        L"ファイルのサイズ:19660866",
    };
}

// The expected text comes from a function of fixed lines instead of being worked out from the
// bytes, so a misreading shared by the report and the tests' own reader would still show.
struct WholeReportCase {
    const char* name;
    Bytes bytes;
    std::vector<std::wstring> (*lines)();
};

// GoogleTest finds this overload through the argument's namespace and prints a case by its name;
// without it a failure would dump the raw bytes of the struct.
void PrintTo(const WholeReportCase& c, std::ostream* os) {
    *os << c.name;
}

class BitmapWholeReports : public ::testing::TestWithParam<WholeReportCase> {};

TEST_P(BitmapWholeReports, EveryLineAsWrittenOut) {
    const WholeReportCase& c = GetParam();
    std::wstring report = L"an earlier report\r\n";
    ASSERT_EQ(BuildBitmapReport(c.bytes.data(), c.bytes.size(), report), ReportOutcome::Made);
    EXPECT_TRUE(SameReport(report, L"an earlier report\r\n" + Report(c.lines())));
    EXPECT_TRUE(SameReport(ExpectedBitmapReport(c.bytes), Report(c.lines())))
        << "the tests' own reading of the bytes";
}

// The case names become part of the test names, so they must be unique within the suite and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, BitmapWholeReports,
                         ::testing::Values(WholeReportCase{"DistinctFields", DistinctFieldsBitmap(),
                                                           DistinctFieldsLines},
                                           WholeReportCase{"CoreHeader", CoreHeaderBitmap(),
                                                           CoreHeaderLines}),
                         [](const auto& info) { return std::string(info.param.name); });

// Width and height are the raw 32 bits as stored, so 0xFFFFFFFE is a height of -2. Offset 0 is
// free to mean "none" because the signature lies there and no case here varies it.
struct ValueCase {
    const char* name;
    std::uint32_t width, height;
    std::size_t field_offset; // a file offset to overwrite, or 0 for none
    std::uint32_t field_value;
    std::size_t line; // counted from 1
    std::wstring expected;
};

Bytes BitmapWith(const ValueCase& c) {
    Bytes bytes = WorkedExampleBitmap();
    PutU32(bytes, 18, c.width);
    PutU32(bytes, 22, c.height);
    // The planes field is only 16 bits wide. A 32-bit write of 0xFFFF here would also put zeros
    // into the bit count that follows at offset 28.
    if (c.field_offset == 26) {
        PutU16(bytes, 26, static_cast<std::uint16_t>(c.field_value));
    } else if (c.field_offset != 0) {
        PutU32(bytes, c.field_offset, c.field_value);
    }
    return bytes;
}

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class BitmapValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(BitmapValues, LineShowsValue) {
    const ValueCase& c = GetParam();
    const Bytes bytes = BitmapWith(c);
    std::wstring report;
    ASSERT_EQ(BuildBitmapReport(bytes.data(), bytes.size(), report), ReportOutcome::Made);
    const std::vector<std::wstring> lines = SplitLines(report);
    // Ends the test before the index below could run past a report with too few lines.
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[c.line - 1], c.expected);
    EXPECT_TRUE(SameReport(report, ExpectedBitmapReport(bytes)));
}

// A case checks one line, so an image size and its file size take two cases. For example, 2 x -2 x
// 3 is -12, and 54 more gives 42; 2^15 x 2^15 x 3 is 3221225472, shown as -1073741824. With width
// 2^31 - 1 the image size still fits, at 2147483645, and only the added 54 carries the file size
// past the largest signed number.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapValues,
    ::testing::Values(
        ValueCase{"TopDownHeight", 2, 0xFFFFFFFE, 0, 0, 11,
                  L"ビットマップの高さをピクセル単位で:-2"},
        ValueCase{"TopDownImageSize", 2, 0xFFFFFFFE, 0, 0, 21, L"イメージのサイズ:-12"},
        ValueCase{"TopDownFileSize", 2, 0xFFFFFFFE, 0, 0, 23, L"ファイルのサイズ:42"},
        ValueCase{"Wrap2To15Image", 1u << 15, 1u << 15, 0, 0, 21, L"イメージのサイズ:-1073741824"},
        ValueCase{"Wrap2To15File", 1u << 15, 1u << 15, 0, 0, 23, L"ファイルのサイズ:-1073741770"},
        ValueCase{"MaxWidthImage", 0x7FFFFFFF, 1, 0, 0, 21, L"イメージのサイズ:2147483645"},
        ValueCase{"MaxWidthFile", 0x7FFFFFFF, 1, 0, 0, 23, L"ファイルのサイズ:-2147483597"},
        ValueCase{"Wrap2To16Image", 1u << 16, 1u << 16, 0, 0, 21, L"イメージのサイズ:0"},
        ValueCase{"Wrap2To16File", 1u << 16, 1u << 16, 0, 0, 23, L"ファイルのサイズ:54"},
        // 2 x (2^31 - 9) is 2^32 - 18 pixels: the image size is -54, the file size wraps to 0.
        ValueCase{"FileSizeWrapsToZeroImage", 2, 0x7FFFFFF7, 0, 0, 21, L"イメージのサイズ:-54"},
        ValueCase{"FileSizeWrapsToZero", 2, 0x7FFFFFF7, 0, 0, 23, L"ファイルのサイズ:0"},
        // 3 x 0xD5555555 is 2^31 - 1 modulo 2^32: the largest image size, and a file size past it.
        ValueCase{"LargestImageSize", 1, 0xD5555555, 0, 0, 21, L"イメージのサイズ:2147483647"},
        ValueCase{"FileSizePastLargest", 1, 0xD5555555, 0, 0, 23, L"ファイルのサイズ:-2147483595"},
        ValueCase{"EightBitFourByFour", 4, 4, 28, 0, 23, L"ファイルのサイズ:102"},
        ValueCase{"PlanesAllOnes", 2, 2, 26, 0xFFFF, 12,
                  L"プレーンの数ですが１でなくてはいけません:65535"},
        ValueCase{"FileSizeAllOnes", 2, 2, 2, 0xFFFFFFFF, 4, L"ファイルサイズ:-1"},
        ValueCase{"CompressionHighBit", 2, 2, 30, 0x80000000, 14,
                  L"ビットマップの圧縮の種類を示します。０で圧縮なし:-2147483648"},
        ValueCase{"ImportantColoursAllOnes", 2, 2, 50, 0xFFFFFFFF, 19,
                  L"ビットマップを表示するために必要な色インデックスの数: -1"},
        ValueCase{"CoreHeaderSize", 2, 2, 14, 12, 9, L"構造体に必要なバイト数:12"},
        ValueCase{"CoreHeaderKeepsConstant", 2, 2, 14, 12, 7, L"インフォメーションのサイズ40"}),
    [](const auto& info) { return std::string(info.param.name); });

// Refusals leave the caller's report exactly as it was.
struct RefusalCase {
    const char* name;
    Bytes bytes;
    bool not_bitmap; // else: truncated header
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class BitmapRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BitmapRefusals, RefusedWithReportUnchanged) {
    const RefusalCase& c = GetParam();
    const std::wstring path = L"C:\\pictures\\refused.bmp";
    std::wstring report = L"kept\r\n";
    // With this much room the text lives in heap storage. The pointer check at the end then also
    // fails if the report was swapped for another string with the same text.
    report.reserve(1000);
    const wchar_t* const storage = report.data();
    // Left unset, so the comparison below can only match text that the call itself wrote and
    // ended.
    wchar_t message[kelmira::buffer_sizes::kMessageCapacity];

    EXPECT_EQ(kelmira::ReportFromBytes(kelmira::kBitmapAnalysis, path.c_str(), c.bytes.data(),
                                       c.bytes.size(), report, message),
              0);
    EXPECT_EQ(message, c.not_bitmap ? NotBitmapMessage(path) : TruncatedMessage(path));
    EXPECT_EQ(report, L"kept\r\n");
    EXPECT_EQ(report.data(), storage);
}

Bytes Prefix(std::size_t length) {
    Bytes bytes = WorkedExampleBitmap();
    bytes.resize(length);
    return bytes;
}

// The rest of the file stays complete, so a refusal can come only from these two bytes.
Bytes WithSignature(std::uint8_t first, std::uint8_t second) {
    Bytes bytes = WorkedExampleBitmap();
    bytes[0] = first;
    bytes[1] = second;
    return bytes;
}

// The signature is judged before the length: the eight PNG bytes are too few for the headers, yet
// they are refused as no bitmap. Fewer than two bytes cannot hold a signature and count the same
// way. Only after "BM" does a length below 54 mean truncated headers.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapRefusals,
    ::testing::Values(RefusalCase{"Empty", Prefix(0), true},
                      RefusalCase{"OneByte", Prefix(1), true},
                      RefusalCase{"LowerCaseSignature", WithSignature('b', 'm'), true},
                      RefusalCase{"FirstLetterWrong", WithSignature('b', 'M'), true},
                      RefusalCase{"SecondLetterWrong", WithSignature('B', 'm'), true},
                      RefusalCase{"LettersSwapped", WithSignature('M', 'B'), true},
                      RefusalCase{"PngBytes", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, true},
                      RefusalCase{"SignatureOnly", Prefix(2), false},
                      RefusalCase{"OneShortOfHeaders", Prefix(53), false}),
    [](const auto& info) { return std::string(info.param.name); });

// 54 is 14 + 40, the first length that is accepted. The lines equal those of the whole file
// because the sizes are computed from width and height, not from the number of bytes passed in.
TEST(BitmapReport, HeadersAloneAreEnough) {
    const Bytes bytes = Prefix(54);
    std::wstring report;
    ASSERT_EQ(BuildBitmapReport(bytes.data(), bytes.size(), report), ReportOutcome::Made);
    EXPECT_EQ(report, Report(WorkedExampleBitmapLines()));
}

} // namespace
