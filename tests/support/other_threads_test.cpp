// The wait of the test programs' main for the threads of its process.
#include "other_threads.h"

#include "handles.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

DWORD WINAPI SleepAWhile(void*) {
    Sleep(300);
    return 0;
}

DWORD WINAPI WaitForEvent(void* event) {
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 0;
}

std::atomic<bool> g_second_ended{false};

DWORD WINAPI EndAfterTheFirst(void*) {
    Sleep(300);
    g_second_ended = true;
    return 0;
}

// Starts another thread and ends at once, before that one.
DWORD WINAPI StartAnotherAndEnd(void*) {
    const support::KernelHandle second(
        CreateThread(nullptr, 0, EndAfterTheFirst, nullptr, 0, nullptr));
    return second.IsValid() ? 0 : 1;
}

bool HasEnded(HANDLE thread) {
    DWORD code = 0;
    return GetExitCodeThread(thread, &code) && code != STILL_ACTIVE;
}

TEST(OtherThreads, TheWaitEndsWhenAThreadEndsOnItsOwn) {
    const std::set<DWORD> before = support::ThreadsOfThisProcess();
    ASSERT_EQ(before.count(GetCurrentThreadId()), 1u);
    const support::KernelHandle thread(CreateThread(nullptr, 0, SleepAWhile, nullptr, 0, nullptr));
    ASSERT_TRUE(thread.IsValid());
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(support::WaitForOtherThreads(10000, before));
    EXPECT_TRUE(HasEnded(thread.Get()));
    EXPECT_GE(GetTickCount64() - start, 200u) << "it did not wait";
}

TEST(OtherThreads, TheWaitFollowsAThreadThatAnotherStartedBeforeItEnded) {
    const std::set<DWORD> before = support::ThreadsOfThisProcess();
    g_second_ended = false;
    const support::KernelHandle first(
        CreateThread(nullptr, 0, StartAnotherAndEnd, nullptr, 0, nullptr));
    ASSERT_TRUE(first.IsValid());
    WaitForSingleObject(first.Get(), INFINITE);
    EXPECT_TRUE(support::WaitForOtherThreads(10000, before));
    EXPECT_TRUE(g_second_ended);
}

TEST(OtherThreads, TheWaitGivesUpOnAThreadThatOutlastsTheLimit) {
    const std::set<DWORD> before = support::ThreadsOfThisProcess();
    const support::KernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event.IsValid());
    const support::KernelHandle thread(
        CreateThread(nullptr, 0, WaitForEvent, event.Get(), 0, nullptr));
    ASSERT_TRUE(thread.IsValid());
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(support::WaitForOtherThreads(300, before));
    const ULONGLONG waited = GetTickCount64() - start;
    EXPECT_GE(waited, 250u);
    EXPECT_LT(waited, 5000u);
    EXPECT_FALSE(HasEnded(thread.Get()));
    SetEvent(event.Get());
    EXPECT_EQ(WaitForSingleObject(thread.Get(), 10000), WAIT_OBJECT_0);
}

} // namespace
