#include "expected_output.h"
#include "fixture_bytes.h"

#include "analysis/analysis.h"
#include "report/icon_report.h"
#include "text/message_capacity.h"

#include <gtest/gtest.h>

#include <string>

using namespace fixtures;
using kelmira::report::BuildIconReport;
using kelmira::report::ReportOutcome;

namespace {

std::vector<std::wstring> IconLines(const Bytes& bytes) {
    std::wstring report;
    EXPECT_EQ(BuildIconReport(bytes.data(), bytes.size(), report), ReportOutcome::Made);
    return SplitLines(report);
}

IconImage Image(std::uint8_t width, std::uint8_t height) {
    IconImage image;
    image.width = width;
    image.height = height;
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
}

TEST(IconReport, NoEntriesGiveSevenLines) {
    const std::vector<std::wstring> lines = IconLines(MakeIcon({}));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], L"このファイルにあるアイコンの数:0");
    EXPECT_EQ(lines[5], kSeparator);
    EXPECT_EQ(lines[6], L"ファイルのサイズ:6");
}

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

TEST(IconReport, ZeroByZeroEntryAddsOnlyTheEntrySize) {
    const std::vector<std::wstring> lines = IconLines(MakeIcon({Image(0, 0)}));
    EXPECT_EQ(SectionLine(lines, 1, 5), L"幅:0");
    EXPECT_EQ(SectionLine(lines, 1, 6), L"高さ:0");
    EXPECT_EQ(SectionLine(lines, 1, 28), L"ピクセルデータのサイズ:0");
    EXPECT_EQ(SectionLine(lines, 1, 29), L"透過データのサイズ:0");
    EXPECT_EQ(lines.back(), L"ファイルのサイズ:22");
}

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

TEST(IconReport, PngStreamIsReadAsAnInformationHeader) {
    IconImage image = Image(0, 0);
    image.data = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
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
    Bytes bytes;
};

Bytes WorkedExampleCut(std::size_t length) {
    Bytes bytes = WorkedExampleIcon();
    bytes.resize(length);
    return bytes;
}

Bytes WithImageOffset(std::uint32_t offset) {
    Bytes bytes = WorkedExampleIcon();
    PutU32(bytes, 18, offset);
    return bytes;
}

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
    report.reserve(1000);
    const wchar_t* const storage = report.data();
    wchar_t message[kelmira::kMessageCapacity];

    EXPECT_EQ(kelmira::ReportFromBytes(kelmira::kIconAnalysis, path.c_str(), bytes.data(),
                                       bytes.size(), report, message),
              0);
    EXPECT_EQ(message, TruncatedMessage(path));
    EXPECT_EQ(report, L"kept\r\n");
    EXPECT_EQ(report.data(), storage);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IconTruncations,
    ::testing::Values(TruncationCase{"Empty", {}}, TruncationCase{"FiveBytes", WorkedExampleCut(5)},
                      TruncationCase{"DirectoryRunsPastEnd", DirectoryRunsPastEnd()},
                      TruncationCase{"HeaderOneByteShort", WorkedExampleCut(22 + 39)},
                      TruncationCase{"OffsetThirtyNineFromEnd", WithImageOffset(1150 - 39)},
                      TruncationCase{"OffsetPastEnd", WithImageOffset(0xFFFFFFFF)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IconReport, HeaderEndingAtTheLastByteIsEnough) {
    const std::vector<std::wstring> lines = IconLines(WorkedExampleCut(22 + 40));
    EXPECT_EQ(lines.size(), 36u);
    const std::vector<std::wstring> at_end = IconLines(WithImageOffset(1150 - 40));
    EXPECT_EQ(SectionLine(at_end, 1, 12), L"ビットマップデータまでのファイル内オフセット:1110");
}

} // namespace
