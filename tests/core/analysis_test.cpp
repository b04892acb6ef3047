// The analysis steps that need no platform: the extension check, and the report or the refusal
// text once a file's bytes are in memory, with the message buffer's bounds.
#include "expected_output.h"
#include "fixture_bytes.h"

#include "analysis/analysis.h"
#include "text/message_capacity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace fixtures;
using kelmira::HasExtension;

namespace {

struct ExtensionCase {
    const char* name;
    const wchar_t* path;
    bool bitmap;
    bool icon;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtensionCheck : public ::testing::TestWithParam<ExtensionCase> {};

// The path is copied into a block of exactly its own length, so that a read outside it is
// caught by the address sanitizer.
TEST_P(ExtensionCheck, OnlyTheLastFourCharactersCount) {
    const ExtensionCase& c = GetParam();
    const std::wstring text = c.path;
    const auto path = std::make_unique<wchar_t[]>(text.size() + 1);
    std::copy(text.c_str(), text.c_str() + text.size() + 1, path.get());
    EXPECT_EQ(HasExtension(path.get(), kelmira::kBitmapAnalysis.extension), c.bitmap);
    EXPECT_EQ(HasExtension(path.get(), kelmira::kIconAnalysis.extension), c.icon);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionCheck,
    ::testing::Values(ExtensionCase{"BitmapLower", L"C:\\a.bmp", true, false},
                      ExtensionCase{"BitmapUpper", L"a.BMP", true, false},
                      ExtensionCase{"BitmapMixed", L"a.bMp", true, false},
                      ExtensionCase{"ExactlyTheExtension", L".Bmp", true, false},
                      ExtensionCase{"IconLower", L"a.ico", false, true},
                      ExtensionCase{"BitmapLastLetterUpper", L"a.bmP", true, false},
                      ExtensionCase{"IconUpper", L"A.ICO", false, true},
                      ExtensionCase{"IconMixed", L"a.IcO", false, true},
                      ExtensionCase{"IconMiddleLetterUpper", L"a.iCo", false, true},
                      ExtensionCase{"TrailingSpace", L"a.bmp ", false, false},
                      ExtensionCase{"Longer", L"a.icon", false, false},
                      ExtensionCase{"NoFullStop", L"abmp", false, false},
                      ExtensionCase{"Doubled", L"a.ico.txt", false, false},
                      ExtensionCase{"FullWidthLetters", L"a.ｂｍｐ", false, false},
                      ExtensionCase{"FullWidthStop", L"a．ico", false, false},
                      // U+000E, which setting the case bit 0x20 would turn into the full stop.
                      ExtensionCase{"StopFromACaseBit", L"a\x0Eico", false, false},
                      // Letters that fold to ASCII in other mappings: dotless i, Kelvin sign.
                      ExtensionCase{"DotlessI", L"a.\u0131co", false, false},
                      ExtensionCase{"LetterAboveAscii", L"a.\u212Aco", false, false},
                      ExtensionCase{"Empty", L"", false, false},
                      ExtensionCase{"ThreeCharacters", L"bmp", false, false},
                      ExtensionCase{"StopAndTwo", L".ic", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtensionCheck, ShortPathsDoNotReadBeforeTheirStart) {
    // The characters before each path would complete an extension if they were read.
    const wchar_t bitmap_buffer[] = L".bmp";
    const wchar_t icon_buffer[] = L".ico";
    for (std::size_t start = 1; start <= 4; ++start) {
        SCOPED_TRACE(start);
        EXPECT_FALSE(HasExtension(bitmap_buffer + start, kelmira::kBitmapAnalysis.extension));
        EXPECT_FALSE(HasExtension(icon_buffer + start, kelmira::kIconAnalysis.extension));
    }
}

TEST(Analysis, WrongExtensionTextsAreTheCallersOwn) {
    EXPECT_EQ(std::wstring(kelmira::kBitmapAnalysis.wrong_extension_text), kWrongBitmapExtension);
    EXPECT_EQ(std::wstring(kelmira::kIconAnalysis.wrong_extension_text), kWrongIconExtension);
}

TEST(Analysis, ReportReplacesEverythingAndLeavesTheMessage) {
    struct Case {
        const kelmira::AnalysisKind& kind;
        const wchar_t* path;
        Bytes bytes;
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {kelmira::kIconAnalysis, L"a.ico", WorkedExampleIcon(), WorkedExampleIconLines()},
        {kelmira::kBitmapAnalysis, L"a.bmp", WorkedExampleBitmap(), WorkedExampleBitmapLines()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::wstring report(5000, L'x');
        wchar_t message[kelmira::buffer_sizes::kMessageCapacity] = L"before";
        ASSERT_EQ(kelmira::ReportFromBytes(c.kind, c.path, c.bytes.data(), c.bytes.size(), report,
                                           message),
                  1);
        EXPECT_EQ(report, Report(c.lines));
        EXPECT_STREQ(message, L"before");
    }
}

// The refusal text for bytes that are no bitmap, loaded from `path`, as written into a message
// buffer of exactly the interface's capacity on the heap; the report must stay as it was.
std::wstring RefusalOfPath(const std::wstring& path) {
    const Bytes not_bitmap = {'P', 'K'};
    std::wstring report = L"kept";
    const auto message = std::make_unique<wchar_t[]>(kelmira::buffer_sizes::kMessageCapacity);
    EXPECT_EQ(kelmira::ReportFromBytes(kelmira::kBitmapAnalysis, path.c_str(), not_bitmap.data(),
                                       not_bitmap.size(), report, message.get()),
              0);
    EXPECT_EQ(report, L"kept");
    return message.get();
}

TEST(RefusalMessage, LongPathIsCutToTheCapacity) {
    const std::wstring path = L"C:\\" + std::wstring(300, L'n') + L".bmp";
    EXPECT_EQ(RefusalOfPath(path), path.substr(0, kelmira::buffer_sizes::kMessageCapacity - 1));
}

TEST(RefusalMessage, CutNeverSplitsASurrogatePair) {
    // U+1F5BC, a framed picture, as its two halves where the cut falls: characters 255 and 256.
    const std::wstring pair = {wchar_t(0xD83D), wchar_t(0xDDBC)};
    const std::wstring path = std::wstring(254, L'n') + pair + L".bmp";
    EXPECT_EQ(RefusalOfPath(path), path.substr(0, 254));
}

TEST(RefusalMessage, TextThatFitsIsWhole) {
    const std::wstring path = std::wstring(255 - 14, L'n');
    ASSERT_EQ(NotBitmapMessage(path).size(), 255u);
    EXPECT_EQ(RefusalOfPath(path), NotBitmapMessage(path));
}

} // namespace
