// The one owner of handles and platform allocations: each value it takes is released exactly
// once, at the moment its owner lets it go.
#include "platform/unique_handle.h"

#include "handles.h"

#include <gtest/gtest.h>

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
