// The one owner of handles and platform allocations: each value it takes is released exactly
// once, at the moment its owner lets it go.
#include "platform/unique_handle.h"

#include "handles.h"
#include "import_patch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Stands for a platform value; its release is written down in the log it carries, as a remote
// buffer's traits carry their process.
struct LoggedTraits {
    using Value = int;
    std::vector<int>* log = nullptr;
    static Value Invalid() { return 0; }
    void Release(Value value) const { log->push_back(value); }
};
using Owner = kelmira::UniqueHandle<LoggedTraits>;

TEST(UniqueHandle, EachValueIsReleasedOnceWhenItsOwnerLetsItGo) {
    std::vector<int> released;
    const LoggedTraits traits{&released};
    {
        Owner first(1, traits);
        Owner second(2, traits);
        Owner moved(std::move(first));
        EXPECT_FALSE(first.IsValid());
        EXPECT_EQ(moved.Get(), 1);
        EXPECT_TRUE(released.empty()) << "a move releases nothing";

        moved = std::move(second);
        EXPECT_EQ(released, std::vector<int>{1}) << "move assignment releases what was held";
        EXPECT_EQ(moved.Get(), 2);
        EXPECT_FALSE(second.IsValid());

        Owner& same = moved;
        moved = std::move(same);
        EXPECT_EQ(moved.Get(), 2) << "a move onto itself keeps the value";

        *moved.Put() = 3;
        EXPECT_EQ(released, (std::vector<int>{1, 2})) << "Put releases what was held";
    }
    EXPECT_EQ(released, (std::vector<int>{1, 2, 3})) << "the end of the owner releases";
}

TEST(UniqueHandle, NothingHeldIsNothingReleased) {
    std::vector<int> released;
    {
        Owner empty(0, LoggedTraits{&released});
        EXPECT_FALSE(empty.IsValid());
        empty.Reset();
        Owner other;
        empty = std::move(other);
    }
    EXPECT_TRUE(released.empty());
}

TEST(UniqueHandle, TakeGivesUpTheValueWithoutReleasingIt) {
    std::vector<int> released;
    {
        Owner owner(4, LoggedTraits{&released});
        EXPECT_EQ(owner.Take(), 4);
        EXPECT_FALSE(owner.IsValid()) << "the owner still holds what it gave up";
        EXPECT_EQ(owner.Get(), 0);
        EXPECT_EQ(owner.Take(), 0) << "an empty owner gives nothing";
        owner.Reset();
    }
    EXPECT_TRUE(released.empty()) << "what was taken is the caller's to release";
}

// ---- What each owner's release calls, and the last error that it leaves

// What the stand-in for a release function was given, each argument as a number.
std::vector<ULONG_PTR> g_release_arguments;
int g_release_calls = 0;
// The error code that the stand-in leaves, as a release that fails does.
constexpr DWORD kReleaseError = ERROR_INVALID_HANDLE;
// The error code that a test set before the owner let its value go.
constexpr DWORD kCallersError = ERROR_FILE_NOT_FOUND;

template <typename T> ULONG_PTR AsNumber(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<ULONG_PTR>(value);
    } else {
        return static_cast<ULONG_PTR>(value);
    }
}

// Stands for a release function of the platform with its signature and calling convention (on
// x86 a WINAPI function takes its arguments off the stack): notes what it was given and fails.
template <typename Result, typename... Parameters>
Result WINAPI RefusingRelease(Parameters... arguments) {
    ++g_release_calls;
    g_release_arguments = {AsNumber(arguments)...};
    SetLastError(kReleaseError);
    return Result{};
}

// The address of RefusingRelease with the signature of the function given.
template <typename Result, typename... Parameters>
ULONG_PTR RefusingReleaseFor(Result(WINAPI*)(Parameters...)) {
    return reinterpret_cast<ULONG_PTR>(&RefusingRelease<Result, Parameters...>);
}

// What the owners hold in these cases; the release functions never see them, only the stand-in.
constexpr ULONG_PTR kHeld = 0x1234;
constexpr ULONG_PTR kProcess = 0x5678;

// Makes an owner of kHeld and resets it.
template <typename Owner> void ResetOwnerOfHeld() {
    Owner owner(reinterpret_cast<typename Owner::Value>(kHeld));
    owner.Reset();
}

void ResetRemoteBuffer() {
    support::RemoteBuffer owner(reinterpret_cast<void*>(kHeld),
                                support::RemoteBufferTraits{reinterpret_cast<HANDLE>(kProcess)});
    owner.Reset();
}

struct ReleaseCase {
    const char* name;
    void (*reset)();
    const char* function; // the release function, as this program imports it
    ULONG_PTR stand_in;
    DWORD error_after;                          // the thread's last error after the reset
    std::vector<ULONG_PTR> arguments = {kHeld}; // what the release function must be given
};

void PrintTo(const ReleaseCase& c, std::ostream* os) {
    *os << c.name;
}

// The library's owners call their release function and nothing else, which would add requests to
// the loader's fixed list (platform_calls_test.cpp): the last error is what the release left.
// The tests' owners (handles.h) put back the caller's error.
const ReleaseCase kReleaseCases[] = {
    {"FileHandle", ResetOwnerOfHeld<kelmira::FileHandle>, "CloseHandle",
     RefusingReleaseFor(CloseHandle), kReleaseError},
    {"LocalText", ResetOwnerOfHeld<kelmira::LocalText>, "LocalFree", RefusingReleaseFor(LocalFree),
     kReleaseError},
    {"KernelHandle", ResetOwnerOfHeld<support::KernelHandle>, "CloseHandle",
     RefusingReleaseFor(CloseHandle), kCallersError},
    {"SnapshotHandle", ResetOwnerOfHeld<support::SnapshotHandle>, "CloseHandle",
     RefusingReleaseFor(CloseHandle), kCallersError},
    {"FindHandle", ResetOwnerOfHeld<support::FindHandle>, "FindClose",
     RefusingReleaseFor(FindClose), kCallersError},
    {"ModuleHandle", ResetOwnerOfHeld<support::ModuleHandle>, "FreeLibrary",
     RefusingReleaseFor(FreeLibrary), kCallersError},
    {"MenuHandle", ResetOwnerOfHeld<support::MenuHandle>, "DestroyMenu",
     RefusingReleaseFor(DestroyMenu), kCallersError},
    {"RemoteBuffer",
     ResetRemoteBuffer,
     "VirtualFreeEx",
     RefusingReleaseFor(VirtualFreeEx),
     kCallersError,
     {kProcess, kHeld, 0, MEM_RELEASE}},
    {"MappedView", ResetOwnerOfHeld<support::MappedView>, "UnmapViewOfFile",
     RefusingReleaseFor(UnmapViewOfFile), kCallersError},
    {"VirtualMemory",
     ResetOwnerOfHeld<support::VirtualMemory>,
     "VirtualFree",
     RefusingReleaseFor(VirtualFree),
     kCallersError,
     {kHeld, 0, MEM_RELEASE}},
    {"WindowsHook", ResetOwnerOfHeld<support::WindowsHook>, "UnhookWindowsHookEx",
     RefusingReleaseFor(UnhookWindowsHookEx), kCallersError},
};

class OwnerRelease : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(OwnerRelease, CallsItsFunctionOnceAndLeavesTheLastErrorAsItsKindDoes) {
    const ReleaseCase& c = GetParam();
    DWORD error = 0;
    {
        const support::ImportPatch patch(GetModuleHandleW(nullptr), c.function, c.stand_in);
        ASSERT_TRUE(patch.IsApplied()) << "this program imports no " << c.function;
        SetLastError(kCallersError);
        c.reset();
        // Read before the patch goes, which may change the error itself.
        error = GetLastError();
    }
    EXPECT_EQ(g_release_calls, 1);
    EXPECT_EQ(g_release_arguments, c.arguments);
    EXPECT_EQ(error, c.error_after) << "the last error after the reset";
}

INSTANTIATE_TEST_SUITE_P(Owners, OwnerRelease, ::testing::ValuesIn(kReleaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file handle's "nothing" is INVALID_HANDLE_VALUE, a kernel handle's nullptr.
TEST(UniqueHandle, FileAndKernelHandlesKnowTheirOwnInvalidValue) {
    const kelmira::FileHandle failed_open(CreateFileW(L"Z:\\no\\such\\folder\\file", GENERIC_READ,
                                                      0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(failed_open.IsValid());
    support::KernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event.IsValid());
    const HANDLE value = event.Get();
    event.Reset();
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(value, &flags)) << "the event was not closed";
}

} // namespace
