// Both reports through the exports, from a file on disk: the whole path of the real DLL.
#include "fixtures.h"

#include "SubKelmira.h"

#include <gtest/gtest.h>

#include <string>

using namespace fixtures;

namespace {

TEST(BitmapReport, WorkedExampleThroughTheExport) {
    TempFolder folder;
    const std::wstring path = folder.Write(L"example.bmp", WorkedExampleBitmap());
    std::wstring report = L"an earlier report";
    // A longer text before the call: nothing of it may show behind the success text.
    wchar_t message[kelmira::kMessageCapacity];
    std::fill(std::begin(message), std::end(message), L'x');
    message[kelmira::kMessageCapacity - 1] = L'\0';

    ASSERT_EQ(FnAnalBitmap(path.c_str(), report, message), 1);
    EXPECT_STREQ(message, kSuccess);
    EXPECT_EQ(report, Report(WorkedExampleBitmapLines()));
    EXPECT_EQ(report.size(), 580u);
}

TEST(IconReport, WorkedExampleThroughTheExport) {
    TempFolder folder;
    const std::wstring path = folder.Write(L"example.ico", WorkedExampleIcon());
    std::wstring report = L"an earlier report";
    wchar_t message[kelmira::kMessageCapacity];

    ASSERT_EQ(FnAnalIcon(path.c_str(), report, message), 1);
    EXPECT_STREQ(message, kSuccess);
    EXPECT_EQ(report, Report(WorkedExampleIconLines()));
    EXPECT_EQ(report.size(), 839u);
}

} // namespace
