#include "expected_output.h"
#include "fixture_bytes.h"

#include "analysis/analysis.h"
#include "report/bitmap_report.h"
#include "text/message_capacity.h"

#include <gtest/gtest.h>

#include <string>

using namespace fixtures;
using kelmira::report::BuildBitmapReport;
using kelmira::report::ReportOutcome;

namespace {

TEST(BitmapReport, WorkedExampleIsAppendedToWhatTheReportHeld) {
    const Bytes bytes = WorkedExampleBitmap();
    std::wstring report = L"an earlier report\r\n";
    ASSERT_EQ(BuildBitmapReport(bytes.data(), bytes.size(), report), ReportOutcome::Made);
    EXPECT_EQ(report, L"an earlier report\r\n" + Report(WorkedExampleBitmapLines()));
}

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
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[c.line - 1], c.expected);
}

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
    report.reserve(1000);
    const wchar_t* const storage = report.data();
    wchar_t message[kelmira::kMessageCapacity];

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

Bytes LowerCaseSignature() {
    Bytes bytes = WorkedExampleBitmap();
    bytes[0] = 'b';
    bytes[1] = 'm';
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapRefusals,
    ::testing::Values(RefusalCase{"Empty", Prefix(0), true},
                      RefusalCase{"OneByte", Prefix(1), true},
                      RefusalCase{"LowerCaseSignature", LowerCaseSignature(), true},
                      RefusalCase{"PngBytes", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, true},
                      RefusalCase{"SignatureOnly", Prefix(2), false},
                      RefusalCase{"OneShortOfHeaders", Prefix(53), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapReport, HeadersAloneAreEnough) {
    const Bytes bytes = Prefix(54);
    std::wstring report;
    ASSERT_EQ(BuildBitmapReport(bytes.data(), bytes.size(), report), ReportOutcome::Made);
    EXPECT_EQ(report, Report(WorkedExampleBitmapLines()));
}

} // namespace
