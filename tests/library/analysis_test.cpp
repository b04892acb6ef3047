// The analysis exports as a caller sees them: extension checks, the loader's texts, message
// bounds, and a report string shared across the library boundary.
#include "fixtures.h"
#include "import_patch.h"
#include "pe_image.h"

#include "SubKelmira.h"
#include "platform/unique_handle.h"

#include <gtest/gtest.h>
#include <winioctl.h>

#include <string>
#include <type_traits>

using namespace fixtures;

namespace {

using kelmira::AnalysisFunction;

// `file_name` and `path_tail` are separate so that a refused path can lie right beside a loadable
// file. In BitmapTrailingSpace the disk holds "a.bmp" and the call gets "a.bmp ", which Windows
// would open as "a.bmp" because it strips trailing spaces from names.
struct ExtensionCase {
    const char* name;
    AnalysisFunction analysis;
    const wchar_t* file_name; // written with valid contents
    const wchar_t* path_tail; // what is passed after the folder
    bool passes;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// `ExtensionCase`; without it a failing case is printed as raw bytes.
void PrintTo(const ExtensionCase& c, std::ostream* os) {
    *os << c.name;
}

// The parameterised suite is registered as "Cases/Extensions", so the plain TESTs below that also
// use the name Extensions form a suite of their own and get no parameter.
class Extensions : public ::testing::TestWithParam<ExtensionCase> {};

// A file that would load lies beside every refused path, so the wrong-extension text shows that
// nothing was opened: the loader would have written a text of its own.
TEST_P(Extensions, OnlyTheLastFourCharactersCount) {
    const ExtensionCase& c = GetParam();
    TempFolder folder;
    // The analysis function under test decides both the contents written and the refusal text
    // expected, so a case cannot pair one format with the other's message.
    const bool bitmap = c.analysis == FnAnalBitmap;
    folder.Write(c.file_name, bitmap ? WorkedExampleBitmap() : WorkedExampleIcon());
    const std::wstring path = folder.Path() + L"\\" + c.path_tail;
    std::wstring report = L"kept";
    wchar_t message[kelmira::kMessageCapacity];

    const int result = c.analysis(path.c_str(), report, message);
    if (c.passes) {
        EXPECT_EQ(result, 1);
        EXPECT_STREQ(message, kSuccess);
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(message, bitmap ? kWrongBitmapExtension : kWrongIconExtension);
        // A refusal must leave the caller's string as it was, not merely empty it.
        EXPECT_EQ(report, L"kept");
    }
}

// The full-width rows guard against a comparison that folds character width as well as case. The
// lambda's names become part of the test names, so each must be unique within the suite and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Extensions,
    ::testing::Values(ExtensionCase{"BitmapUpper", FnAnalBitmap, L"a.BMP", L"a.BMP", true},
                      ExtensionCase{"BitmapMixed", FnAnalBitmap, L"a.Bmp", L"a.Bmp", true},
                      ExtensionCase{"BitmapMixedMiddle", FnAnalBitmap, L"a.bMp", L"a.bMp", true},
                      ExtensionCase{"BitmapTrailingSpace", FnAnalBitmap, L"a.bmp", L"a.bmp ",
                                    false},
                      ExtensionCase{"BitmapLonger", FnAnalBitmap, L"a.bmpx", L"a.bmpx", false},
                      ExtensionCase{"BitmapShorter", FnAnalBitmap, L"a.bm", L"a.bm", false},
                      ExtensionCase{"BitmapFullWidth", FnAnalBitmap, L"a.bmp", L"a.ｂｍｐ", false},
                      ExtensionCase{"BitmapIconName", FnAnalBitmap, L"a.ico", L"a.ico", false},
                      ExtensionCase{"IconUpper", FnAnalIcon, L"a.ICO", L"a.ICO", true},
                      ExtensionCase{"IconMixed", FnAnalIcon, L"a.Ico", L"a.Ico", true},
                      ExtensionCase{"IconMixedLast", FnAnalIcon, L"a.icO", L"a.icO", true},
                      ExtensionCase{"IconTrailingSpace", FnAnalIcon, L"a.ico", L"a.ico ", false},
                      ExtensionCase{"IconLonger", FnAnalIcon, L"a.icon", L"a.icon", false},
                      ExtensionCase{"IconShorter", FnAnalIcon, L"a.ic", L"a.ic", false},
                      ExtensionCase{"IconDoubled", FnAnalIcon, L"a.ico.txt", L"a.ico.txt", false},
                      ExtensionCase{"IconFullWidth", FnAnalIcon, L"a.ico", L"a.ｉｃｏ", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts 1 to 4 give the paths "bmp", "mp", "p" and the empty string. Stepping back four
// characters from the terminator without checking the length first would land on index 0 each time
// and find the whole extension, so the call would get past the check.
TEST(Extensions, ShortPathsFailWithoutReadingOutsideThem) {
    // The characters before each path would complete an extension if they were read.
    const wchar_t bitmap_buffer[] = L".bmp";
    const wchar_t icon_buffer[] = L".ico";
    std::wstring report = L"kept";
    wchar_t message[kelmira::kMessageCapacity];
    for (std::size_t start = 1; start <= 4; ++start) {
        SCOPED_TRACE(start);
        EXPECT_EQ(FnAnalBitmap(bitmap_buffer + start, report, message), 0);
        EXPECT_STREQ(message, kWrongBitmapExtension);
        EXPECT_EQ(FnAnalIcon(icon_buffer + start, report, message), 0);
        EXPECT_STREQ(message, kWrongIconExtension);
    }
    EXPECT_EQ(report, L"kept");
}

// Four characters is the shortest path that can pass the extension check. The system's "not found"
// reason in the message proves that the call went on to open the file instead of stopping at the
// length.
TEST(Extensions, ExactlyTheExtensionReachesTheLoader) {
    std::wstring report;
    wchar_t message[kelmira::kMessageCapacity];
    SetCurrentDirectoryW(TempFolder().Path().c_str());
    EXPECT_EQ(FnAnalBitmap(L".bmp", report, message), 0);
    EXPECT_EQ(message, CannotOpenMessage(L".bmp", ERROR_FILE_NOT_FOUND));
}

// Grows a sparse file to `size` bytes.
void MakeSparseFile(const std::wstring& path, LONGLONG size) {
    // Share mode 0 keeps everyone else out while this handle lives, so the file can be analysed
    // only after the function has returned. The ASSERTs leave this helper only; the calling test
    // carries on.
    const kelmira::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.IsValid());
    DWORD returned = 0;
    // Marked sparse before it grows, so that gigabytes of length take up next to no disk space.
    // The result is not checked because the size, which is what the tests depend on, is set either
    // way.
    DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = size;
    ASSERT_TRUE(SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.Get()));
}

// The loader must have closed its handle: nobody else may hold the file open.
void ExpectNotHeldOpen(const std::wstring& path) {
    // Asking for no sharing makes this open fail if any other handle to the file is still open,
    // whatever access that handle has.
    const kelmira::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                               nullptr));
    EXPECT_TRUE(file.IsValid()) << "the file is still held open";
}

// GoogleTest builds a new fixture object for every test, so each one starts with its own folder, a
// report of "kept" and an empty message.
class Loader : public ::testing::Test {
  protected:
    int Analyse(const std::wstring& path) { return FnAnalBitmap(path.c_str(), report_, message_); }
    // Copies up to the terminator, so that comparisons look at the text and not at the buffer's
    // address.
    std::wstring Message() const { return message_; }
    void ExpectReportKept() const { EXPECT_EQ(report_, L"kept"); }

    TempFolder folder_;
    std::wstring report_ = L"kept";
    wchar_t message_[kelmira::kMessageCapacity] = {};
};

TEST_F(Loader, MissingFile) {
    const std::wstring path = folder_.Path() + L"\\missing.bmp";
    EXPECT_EQ(Analyse(path), 0);
    EXPECT_EQ(Message(), CannotOpenMessage(path, ERROR_FILE_NOT_FOUND));
    ExpectReportKept();
}

TEST_F(Loader, Directory) {
    const std::wstring path = folder_.Path() + L"\\folder.bmp";
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    // Whatever code the platform gives for opening a folder, its own text is quoted.
    SetLastError(0);
    // A plain open of a folder fails without FILE_FLAG_BACKUP_SEMANTICS. The probe learns the
    // platform's error code in that way, and the message is then checked against it.
    const kelmira::FileHandle probe(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                nullptr));
    // Read straight after the probe, before another API call can overwrite the thread's last
    // error.
    const DWORD code = GetLastError();
    ASSERT_FALSE(probe.IsValid());
    ASSERT_NE(code, 0u);

    EXPECT_EQ(Analyse(path), 0);
    EXPECT_EQ(Message(), CannotOpenMessage(path, code));
}

TEST_F(Loader, FileHeldOpenForWriting) {
    const std::wstring path = folder_.Write(L"held.bmp", WorkedExampleBitmap());
    // The writer shares both reading and writing, so the sharing violation can only come from the
    // library's own open, which does not allow a writer beside it.
    const kelmira::FileHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer.IsValid());
    EXPECT_EQ(Analyse(path), 0);
    EXPECT_EQ(Message(), CannotOpenMessage(path, ERROR_SHARING_VIOLATION));
    ExpectReportKept();
}

// Both sizes need more than 32 bits. (1 << 32) + 3 is 4294967299, whose low half is 3, so a loader
// that looked at the low half alone would take the file for one of three bytes.
struct TooLargeCase {
    const char* name;
    LONGLONG size;
};

void PrintTo(const TooLargeCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes WithParamInterface, not TestWithParam, because `Loader` already derives from
// ::testing::Test and a second Test base would be ambiguous.
class TooLarge : public Loader, public ::testing::WithParamInterface<TooLargeCase> {};

TEST_P(TooLarge, RefusedAndClosed) {
    const std::wstring path = folder_.Path() + L"\\large.bmp";
    MakeSparseFile(path, GetParam().size);
    EXPECT_EQ(Analyse(path), 0);
    EXPECT_EQ(Message(), L"ファイル" + path + L"のサイズが大き過ぎます");
    ExpectReportKept();
    ExpectNotHeldOpen(path);
}

// The second size has a low part of all ones with no error: a size like any other.
INSTANTIATE_TEST_SUITE_P(Cases, TooLarge,
                         ::testing::Values(TooLargeCase{"FourGiBAndThreeBytes", (1LL << 32) + 3},
                                           TooLargeCase{"LowPartAllOnes", (1LL << 33) - 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fails as a read of a range that another process has locked does on Windows (under Wine such a
// lock does not make reads fail).
int g_failed_reads = 0;
// Leaves the buffer and the byte count untouched and sets the last error, which the library is
// expected to quote. The counter lets the test prove that the call really came here.
BOOL WINAPI FailingReadFile(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) {
    ++g_failed_reads;
    SetLastError(ERROR_LOCK_VIOLATION);
    return FALSE;
}
// The patch takes the function as a plain integer, so the compiler cannot check the signature
// there. A different parameter list or calling convention would break the library's call at run
// time.
static_assert(std::is_same_v<decltype(&FailingReadFile), decltype(&ReadFile)>);

// The process's committed private memory, region by region: an allocated block counts in full
// whether or not its pages were ever touched.
SIZE_T CommittedPrivateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region = {};
    // Each step starts where the last region ended. VirtualQuery returns 0 once the address passes
    // the top of user space, and that ends the walk.
    for (auto* address = static_cast<const std::uint8_t*>(nullptr);
         VirtualQuery(address, &region, sizeof(region)) == sizeof(region);
         address = static_cast<const std::uint8_t*>(region.BaseAddress) + region.RegionSize) {
        // MEM_PRIVATE leaves out loaded images and mapped files, and MEM_COMMIT leaves out address
        // space that is only reserved.
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            total += region.RegionSize;
        }
    }
    return total;
}

TEST_F(Loader, FailedReadQuotesTheReasonClosesTheFileAndKeepsNoBlock) {
    // Large enough that a block left behind shows in the process's memory.
    constexpr SIZE_T kSize = SIZE_T{64} << 20;
    const std::wstring path = folder_.Path() + L"\\locked.bmp";
    MakeSparseFile(path, static_cast<LONGLONG>(kSize));
    const std::wstring expected =
        path + L"を読む込むことができません\n理由：" + SystemText(ERROR_LOCK_VIOLATION);
    // The message must fit with its terminator, or the exact comparison below would fail on a cut
    // text.
    ASSERT_LT(expected.size(), std::size_t{kelmira::kMessageCapacity}) << "it would be cut";
    const SIZE_T before = CommittedPrivateBytes();
    {
        // Only the library's import slot is changed, so ReadFile calls from this program still
        // reach the system. The inner block ends the patch before the checks that follow.
        const support::ImportPatch patch(GetModuleHandleW(L"SubKelmira.dll"), "ReadFile",
                                         reinterpret_cast<ULONG_PTR>(&FailingReadFile));
        ASSERT_TRUE(patch.IsApplied()) << "the library imports no ReadFile by name";
        EXPECT_EQ(Analyse(path), 0);
    }
    // One call shows that the replacement was reached and that the library gave up at the first
    // failure without retrying.
    EXPECT_EQ(g_failed_reads, 1);
    EXPECT_EQ(Message(), expected);
    ExpectReportKept();
    ExpectNotHeldOpen(path);
    const SIZE_T after = CommittedPrivateBytes();
    // Half of the 64 MiB block is the margin: a kept block would add all 64 MiB, while small
    // allocations made along the way stay far below 32 MiB.
    EXPECT_LT(after, before + kSize / 2)
        << "the file's block was kept: " << before << " -> " << after << " bytes";
}

TEST_F(Loader, SuccessClosesTheFile) {
    const std::wstring path = folder_.Write(L"good.bmp", WorkedExampleBitmap());
    EXPECT_EQ(Analyse(path), 1);
    ExpectNotHeldOpen(path);
}

// A buffer of the interface's capacity with a guard region behind it.
struct GuardedMessage {
    static constexpr std::size_t kGuard = 64;
    static constexpr wchar_t kFill = 0x2603;
    // The array is longer than the interface's capacity and decays to a pointer in the call, so
    // the library has to keep to the capacity by itself.
    wchar_t chars[kelmira::kMessageCapacity + kGuard];

    // The fill covers the message area too, so a terminator found there was written by the
    // library.
    GuardedMessage() { std::fill(std::begin(chars), std::end(chars), kFill); }
    bool GuardIntact() const {
        return std::all_of(chars + kelmira::kMessageCapacity, std::end(chars),
                           [](wchar_t c) { return c == kFill; });
    }
};

TEST(MessageBounds, LongTextIsCutToTheCapacity) {
    TempFolder folder;
    std::wstring path = folder.Path() + L"\\";
    // Pads the path to exactly 250 characters. With a folder and backslash of 50, it adds 196 and
    // the extension makes 250. This stays below MAX_PATH, so the open fails because the file is
    // missing and not because of the path's length. The folder path must be shorter than 246, or
    // the unsigned subtraction wraps.
    path.append(250 - path.size() - 4, L'n');
    path += L".bmp";
    ASSERT_EQ(path.size(), 250u);
    GuardedMessage message;
    std::wstring report;

    EXPECT_EQ(FnAnalBitmap(path.c_str(), report, message.chars), 0);
    const std::wstring full = CannotOpenMessage(path, ERROR_FILE_NOT_FOUND);
    // One place of the capacity goes to the terminator, so capacity - 1 characters of the full
    // text remain.
    EXPECT_EQ(std::wstring(message.chars), full.substr(0, kelmira::kMessageCapacity - 1));
    EXPECT_TRUE(message.GuardIntact());
}

TEST(MessageBounds, CutNeverSplitsASurrogatePair) {
    // U+1F5BC, a framed picture, stands where the cut falls: characters 254 and 255.
    std::wstring path = TempFolder().Path() + L"\\";
    // Fills indexes 0 to 253, which puts the high surrogate at 254 and the low one at 255.
    path.append(254 - path.size(), L'n');
    path += L"\xD83D\xDDBC.bmp";
    GuardedMessage message;
    std::wstring report;

    EXPECT_EQ(FnAnalBitmap(path.c_str(), report, message.chars), 0);
    // One character fewer than would fit: keeping index 254 would leave a high surrogate without
    // its partner. The text starts with the path, so the reason for the failed open does not
    // matter here.
    EXPECT_EQ(std::wstring(message.chars), path.substr(0, 254));
    EXPECT_TRUE(message.GuardIntact());
}

// The report string is allocated on one side and may be freed on the other, which needs one
// allocator. If either module had the runtime linked in statically, it would not import this DLL.
// A null name stands for the running program.
TEST(SharedRuntime, BothSidesUseTheOneCxxRuntime) {
    for (HMODULE module : {GetModuleHandleW(L"SubKelmira.dll"), GetModuleHandleW(nullptr)}) {
        EXPECT_NE(pe::ReadModule(module).ImportsFrom("libstdc++-6.dll"), nullptr);
    }
}

TEST(SharedRuntime, ReportGrownInTheLibraryIsReusedAndDestroyedByTheCaller) {
    std::vector<IconImage> images(300);
    for (IconImage& image : images) {
        image.data = InfoHeader(16, 32, 32, 0);
    }
    TempFolder folder;
    const std::wstring icon = folder.Write(L"many.ico", MakeIcon(images));
    const std::wstring bitmap = folder.Write(L"one.bmp", WorkedExampleBitmap());
    wchar_t message[kelmira::kMessageCapacity];

    for (int round = 0; round < 50; ++round) {
        std::wstring report;
        ASSERT_EQ(FnAnalIcon(icon.c_str(), report, message), 1);
        // A one-image report has 36 lines, 7 for the file and 29 for the image, so 300 images give
        // 7 + 8700 = 8707.
        ASSERT_EQ(SplitLines(report).size(), 7u + 29 * images.size());
        // The caller grows, shrinks and replaces storage that the library allocated...
        report.append(100000, L'+');
        report.shrink_to_fit();
        // ...and the library releases storage that the caller allocated.
        ASSERT_EQ(FnAnalBitmap(bitmap.c_str(), report, message), 1);
        // The bitmap's report is far shorter than the string passed in, so equality also shows
        // that nothing of the old content remains.
        ASSERT_EQ(report, Report(WorkedExampleBitmapLines()));
    }
    // Checks every block of the process heap once all rounds are over, to catch damage that did
    // not crash at the time.
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
}

} // namespace
