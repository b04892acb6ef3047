// Many calls over a mix of good, refused, missing and misnamed files leak neither memory nor
// handles. Under Wine the process handle count and the private bytes read 0, so the measures are
// the ones that Wine keeps: the page-file usage, and the value of a fresh handle, which is the
// lowest free one (the same value before and after: no handle leaked).
#include "fixtures.h"

#include "SubKelmira.h"
#include "handles.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <functional>
#include <iostream>
#include <string>

using namespace fixtures;

namespace {

using kelmira::AnalysisFunction;

// Half of the calls go to each export.
constexpr int kCalls = 20000;
constexpr int kWarmUpCalls = 1200;
// The heap may keep some freed memory for itself and grow its bookkeeping a little: 16 pages.
constexpr SIZE_T kPagefileTolerance = 64 * 1024;

struct Call {
    AnalysisFunction analysis;
    std::wstring path;
    int result;
};

// Each export's every kind of call: a report made, refused contents, a missing file, the other
// export's extension and a folder.
std::vector<Call> MixOfCalls(const TempFolder& folder) {
    const std::wstring good_bitmap = folder.Write(L"good.bmp", WorkedExampleBitmap());
    const std::wstring good_icon = folder.Write(L"good.ico", WorkedExampleIcon());
    Bytes short_bitmap = WorkedExampleBitmap();
    short_bitmap.resize(30);
    Bytes lower_case = WorkedExampleBitmap();
    lower_case[0] = 'b';
    Bytes short_icon = WorkedExampleIcon();
    short_icon.resize(40);
    Bytes offset_past_end = WorkedExampleIcon();
    PutU32(offset_past_end, 18, 0xFFFFFFFF);
    const std::wstring bitmap_folder = folder.Path() + L"\\folder.bmp";
    const std::wstring icon_folder = folder.Path() + L"\\folder.ico";
    CreateDirectoryW(bitmap_folder.c_str(), nullptr);
    CreateDirectoryW(icon_folder.c_str(), nullptr);
    return {
        {FnAnalBitmap, good_bitmap, 1},
        {FnAnalIcon, good_icon, 1},
        {FnAnalBitmap, folder.Write(L"short.bmp", short_bitmap), 0},
        {FnAnalBitmap, folder.Write(L"lower.bmp", lower_case), 0},
        {FnAnalIcon, folder.Write(L"short.ico", short_icon), 0},
        {FnAnalIcon, folder.Write(L"offset.ico", offset_past_end), 0},
        {FnAnalBitmap, folder.Path() + L"\\missing.bmp", 0},
        {FnAnalIcon, folder.Path() + L"\\missing.ico", 0},
        {FnAnalBitmap, good_icon, 0},
        {FnAnalIcon, good_bitmap, 0},
        {FnAnalBitmap, bitmap_folder, 0},
        {FnAnalIcon, icon_folder, 0},
    };
}

void RunCalls(const std::vector<Call>& mix, int calls, const std::function<void()>& alongside) {
    for (int i = 0; i < calls; ++i) {
        const Call& call = mix[static_cast<std::size_t>(i) % mix.size()];
        std::wstring report = L"an earlier report";
        wchar_t message[kelmira::kMessageCapacity];
        ASSERT_EQ(call.analysis(call.path.c_str(), report, message), call.result) << "call " << i;
        alongside();
    }
}

struct Usage {
    SIZE_T pagefile;
    std::uintptr_t fresh_handle;
};

Usage Measure() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)));
    const support::KernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_TRUE(event.IsValid());
    return {counters.PagefileUsage, reinterpret_cast<std::uintptr_t>(event.Get())};
}

struct Growth {
    Usage before;
    Usage after;
    bool HandlesLeaked() const { return after.fresh_handle != before.fresh_handle; }
    bool MemoryLeaked() const { return after.pagefile > before.pagefile + kPagefileTolerance; }
};

// Measures around kCalls calls of the mix, after a warm-up, with `alongside` run after each call.
Growth MeasureCalls(const std::function<void()>& alongside, const char* label) {
    TempFolder folder;
    const std::vector<Call> mix = MixOfCalls(folder);
    const auto nothing = [] {};
    RunCalls(mix, kWarmUpCalls, nothing);
    Growth growth;
    growth.before = Measure();
    RunCalls(mix, kCalls, alongside);
    growth.after = Measure();
    std::cout << label << ": page-file usage " << growth.before.pagefile << " -> "
              << growth.after.pagefile << " bytes, fresh handle 0x" << std::hex
              << growth.before.fresh_handle << " -> 0x" << growth.after.fresh_handle << std::dec
              << "\n";
    ::testing::Test::RecordProperty("pagefile_before", std::to_string(growth.before.pagefile));
    ::testing::Test::RecordProperty("pagefile_after", std::to_string(growth.after.pagefile));
    return growth;
}

TEST(Leaks, NoneOverTenThousandCallsOfEachExport) {
    const Growth growth = MeasureCalls([] {}, "the exports alone");
    EXPECT_FALSE(growth.HandlesLeaked());
    EXPECT_FALSE(growth.MemoryLeaked())
        << "grew by " << growth.after.pagefile - growth.before.pagefile << " bytes";
}

// The measures themselves: the same calls, with the test leaking on purpose beside them, a
// handle every two thousand calls and a block of 16 bytes every call.
TEST(Leaks, TheMeasuresSeeASmallLeakOfTheTestsOwn) {
    std::vector<support::KernelHandle> handles;
    std::vector<std::unique_ptr<char[]>> blocks;
    // Reserved beforehand: only the leaked blocks and handles may grow.
    handles.reserve(kCalls);
    blocks.reserve(kCalls);
    int call = 0;
    const Growth growth = MeasureCalls(
        [&] {
            blocks.emplace_back(new char[16]);
            if (++call % 2000 == 0) {
                handles.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            }
        },
        "with a leak of the test's own");
    EXPECT_TRUE(growth.HandlesLeaked());
    EXPECT_TRUE(growth.MemoryLeaked())
        << "grew by " << growth.after.pagefile - growth.before.pagefile << " bytes";
}

} // namespace
