// The platform's formatter (wsprintfW, what the DLL ships) against the native one (what the core
// tests and the fuzz targets use): on every format of both reports, with edge values and with
// a million pseudo-random values for each conversion, the two write the same line.
//
// This program fills the seam itself: every line that the real builders format goes through
// both formatters, so that the formats under test are exactly those of the reports.
#include "expected_output.h"
#include "fixture_bytes.h"

#include "report/bitmap_report.h"
#include "report/icon_report.h"
#include "report/line_format.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using kelmira::report::FormatLineNative;
using kelmira::report::kLineCapacity;

namespace {

std::set<std::wstring> formats_seen;
int disagreements_while_building = 0;

} // namespace

namespace kelmira::report {

int FormatLine(wchar_t (&line)[kLineCapacity], const wchar_t* format, std::uint32_t value) {
    formats_seen.insert(format);
    wchar_t native[kLineCapacity];
    const int length = wsprintfW(line, format, value);
    if (FormatLineNative(native, format, value) != length || std::wstring(native) != line) {
        ++disagreements_while_building;
    }
    return length;
}

} // namespace kelmira::report

namespace {

// Every format of both reports, by its one conversion: "%d", "%ld", "%u" or "%0x".
std::map<std::wstring, std::vector<std::wstring>> FormatsByConversion() {
    formats_seen.clear();
    std::wstring report;
    const fixtures::Bytes bitmap = fixtures::WorkedExampleBitmap();
    const fixtures::Bytes icon = fixtures::WorkedExampleIcon();
    kelmira::report::BuildBitmapReport(bitmap.data(), bitmap.size(), report);
    kelmira::report::BuildIconReport(icon.data(), icon.size(), report);
    EXPECT_EQ(report, fixtures::Report(fixtures::WorkedExampleBitmapLines()) +
                          fixtures::Report(fixtures::WorkedExampleIconLines()));
    EXPECT_EQ(disagreements_while_building, 0);

    std::map<std::wstring, std::vector<std::wstring>> by_conversion;
    for (const std::wstring& format : formats_seen) {
        const std::size_t percent = format.find(L'%');
        EXPECT_NE(percent, std::wstring::npos) << "a format without a conversion";
        EXPECT_EQ(format.find(L'%', percent + 1), std::wstring::npos) << "two conversions";
        const std::size_t letter = format.find_first_of(L"dux", percent);
        by_conversion[format.substr(percent, letter + 1 - percent)].push_back(format);
    }
    return by_conversion;
}

// Formats `value` with both formatters and fails, with the format and the value, where they
// differ; returns false then.
bool SameLine(const std::wstring& format, std::uint32_t value) {
    wchar_t windows[kLineCapacity];
    wchar_t native[kLineCapacity];
    const int windows_length = wsprintfW(windows, format.c_str(), value);
    const int native_length = FormatLineNative(native, format.c_str(), value);
    if (windows_length == native_length && std::wstring(windows) == native) {
        return true;
    }
    ADD_FAILURE() << "value " << value << " (0x" << std::hex << value << ")";
    EXPECT_EQ(std::wstring(native), std::wstring(windows));
    EXPECT_EQ(native_length, windows_length);
    return false;
}

TEST(LineFormat, ReportsUseExactlyTheFourConversions) {
    const auto by_conversion = FormatsByConversion();
    std::set<std::wstring> conversions;
    for (const auto& entry : by_conversion) {
        conversions.insert(entry.first);
    }
    EXPECT_EQ(conversions, (std::set<std::wstring>{L"%d", L"%ld", L"%u", L"%0x"}));
}

TEST(LineFormat, EdgeValuesOnEveryFormat) {
    const std::uint32_t kEdges[] = {
        0,           1,           0xFFFFFFFFu, // 0, 1, -1
        INT_MAX,     0x80000000u,              // INT_MAX, INT_MIN
        0x7FFFFFFEu, 0x80000001u, 0xFFFFFFFEu, 0x7F,        0x80,
        0xFF,        0x100, // 8-bit extremes
        0x7FFF,      0x8000,      0xFFFF,      0x10000,     0xFFFF8000u,
        0xFFFFFF80u, // sign-extended 16-bit and 8-bit minimums
        9,           10,          999999999,   1000000000u, 4294967295u - 9};
    int failures = 0;
    for (const auto& entry : FormatsByConversion()) {
        for (const std::wstring& format : entry.second) {
            for (const std::uint32_t value : kEdges) {
                failures += SameLine(format, value) ? 0 : 1;
                ASSERT_LT(failures, 10) << "too many differences";
            }
        }
    }
}

// Random bit lengths, so that every number of digits turns up, not mostly ten-digit values.
TEST(LineFormat, AMillionRandomValuesForEachConversion) {
    constexpr int kValuesPerConversion = 1000000;
    std::mt19937 random(20240229);
    for (const auto& entry : FormatsByConversion()) {
        SCOPED_TRACE(testing::PrintToString(entry.first));
        const std::vector<std::wstring>& formats = entry.second;
        int failures = 0;
        for (int i = 0; i < kValuesPerConversion; ++i) {
            const std::uint32_t value = static_cast<std::uint32_t>(random()) >> (random() % 32);
            const std::uint32_t sign = (random() & 1) != 0 ? 0u - value : value;
            failures +=
                SameLine(formats[static_cast<std::size_t>(i) % formats.size()], sign) ? 0 : 1;
            ASSERT_LT(failures, 10) << "too many differences";
        }
    }
}

} // namespace
