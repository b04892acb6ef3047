// The native line formatter, which prints every line of the reports in the native core tests and
// in the fuzz targets: each conversion of the reports on values where a sign, a width or a digit
// too many shows, and the bound of the line buffer. The lines are written out here as wsprintfW
// prints them; the Windows tests hold the two formatters side by side as well.
#include "report/line_format.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

using kelmira::report::FormatLineNative;
using kelmira::report::kLineCapacity;

namespace {

struct FormatCase {
    const char* name;
    std::wstring format;
    std::uint32_t value;
    std::wstring expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

// The line buffer with room behind it, whose filling must stay: a write past the buffer shows
// under Wine as well as natively.
struct GuardedLine {
    wchar_t line[kLineCapacity];
    wchar_t guard[8];
};

class LineFormatNative : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LineFormatNative, PrintsAsThePlatformFormatter) {
    const FormatCase& c = GetParam();
    constexpr wchar_t kFill = 0x2603;
    GuardedLine buffer;
    std::wmemset(buffer.line, kFill, kLineCapacity);
    std::wmemset(buffer.guard, kFill, 8);

    const int length = FormatLineNative(buffer.line, c.format.c_str(), c.value);
    EXPECT_EQ(std::wstring(buffer.line), c.expected);
    EXPECT_EQ(length, static_cast<int>(c.expected.size())) << "the count is not the length";
    for (const wchar_t unit : buffer.guard) {
        ASSERT_EQ(unit, kFill) << "written past the line buffer";
    }
}

const std::wstring kFiller(300, L'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, LineFormatNative,
    ::testing::Values(
        FormatCase{"SignedSmallest", L"サイズ:%d\r\n", 0x80000000, L"サイズ:-2147483648\r\n"},
        FormatCase{"SignedLargest", L"%d", 0x7FFFFFFF, L"2147483647"},
        FormatCase{"SignedMinusOne", L"%d", 0xFFFFFFFF, L"-1"},
        FormatCase{"SignedZero", L"%d", 0, L"0"},
        FormatCase{"SixteenBitsWidened", L"%d", 0xFFFF, L"65535"},
        FormatCase{"LongMinusOne", L"数: %ld\r\n", 0xFFFFFFFF, L"数: -1\r\n"},
        FormatCase{"LongSmallest", L"%ld", 0x80000000, L"-2147483648"},
        FormatCase{"UnsignedLargest", L"サイズ%u\r\n", 0xFFFFFFFF, L"サイズ4294967295\r\n"},
        FormatCase{"UnsignedHighBit", L"%u", 0x80000000, L"2147483648"},
        FormatCase{"UnsignedTen", L"%u", 10, L"10"},
        FormatCase{"HexSignature", L"タイプ:0x%0x\r\n", 0x4D42, L"タイプ:0x4d42\r\n"},
        FormatCase{"HexAllOnes", L"%0x", 0xFFFFFFFF, L"ffffffff"},
        // The "0" flag without a width pads nothing.
        FormatCase{"HexNoLeadingZero", L"%0x", 0x01ABCDEF, L"1abcdef"},
        FormatCase{"HexZero", L"%0x", 0, L"0"},
        FormatCase{"ValueFitsExactly", kFiller.substr(0, 244) + L"%d", 0x80000000,
                   kFiller.substr(0, 244) + L"-2147483648"},
        FormatCase{"ValueCutAtTheEnd", kFiller.substr(0, 250) + L"%d", 0x80000000,
                   kFiller.substr(0, 250) + L"-2147"},
        FormatCase{"CaptionCutAtTheEnd", kFiller + L"%d", 7, kFiller.substr(0, 255)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
