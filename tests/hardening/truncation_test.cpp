// Each worked example cut to every length, written as a file and analysed through the export:
// a refusal with the truncation rules' text that leaves the caller's report as it was (content
// and storage), or, once the headers are whole, the worked example's own report.
#include "fixtures.h"

#include "SubKelmira.h"

#include <gtest/gtest.h>

#include <string>

using namespace fixtures;

namespace {

using kelmira::AnalysisFunction;

enum class Cut { NotBitmap, Truncated, Whole };

// The bitmap's two headers end at 54; its signature needs 2 bytes.
Cut BitmapCut(std::size_t length) {
    if (length < 2) {
        return Cut::NotBitmap;
    }
    return length < 54 ? Cut::Truncated : Cut::Whole;
}

// The icon's directory header ends at 6, its one entry at 22, the entry's header at 62.
Cut IconCut(std::size_t length) {
    return length < 62 ? Cut::Truncated : Cut::Whole;
}

struct Example {
    const char* name;
    AnalysisFunction analysis;
    const wchar_t* file_name;
    // Functions, not values: the fixtures' globals are not yet made when the cases are.
    Bytes (*bytes)();
    std::vector<std::wstring> (*lines)();
    Cut (*cut)(std::size_t length);
};

void PrintTo(const Example& example, std::ostream* os) {
    *os << example.name;
}

class EveryLength : public ::testing::TestWithParam<Example> {};

TEST_P(EveryLength, RefusedUntilTheHeadersAreWhole) {
    const Example& example = GetParam();
    const Bytes bytes = example.bytes();
    const std::wstring full_report = Report(example.lines());
    // Longer than any report, so that a report swapped in would have other storage.
    const std::wstring earlier(2000, L'k');
    TempFolder folder;

    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const std::wstring path = folder.Write(example.file_name, cut);
        wchar_t message[kelmira::kMessageCapacity];
        std::fill(std::begin(message), std::end(message), L'#');
        std::wstring report = earlier;
        const wchar_t* const earlier_storage = report.data();

        const int result = example.analysis(path.c_str(), report, message);
        switch (example.cut(length)) {
        case Cut::NotBitmap:
            EXPECT_EQ(result, 0);
            EXPECT_EQ(message, NotBitmapMessage(path));
            break;
        case Cut::Truncated:
            EXPECT_EQ(result, 0);
            EXPECT_EQ(message, TruncatedMessage(path));
            break;
        case Cut::Whole:
            ASSERT_EQ(result, 1);
            EXPECT_STREQ(message, kSuccess);
            EXPECT_EQ(report, full_report);
            continue;
        }
        ASSERT_EQ(report, earlier);
        ASSERT_EQ(report.data(), earlier_storage) << "the report's storage was replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, EveryLength,
    ::testing::Values(Example{"Bitmap", FnAnalBitmap, L"cut.bmp", WorkedExampleBitmap,
                              WorkedExampleBitmapLines, BitmapCut},
                      Example{"Icon", FnAnalIcon, L"cut.ico", WorkedExampleIcon,
                              WorkedExampleIconLines, IconCut}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
