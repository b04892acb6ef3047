// The wait of the test programs' main for the threads of its process.
#include "other_threads.h"

#include "handles.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The threads here end when the test lets them, never after a time of their own: a wait that is
// still running when the test lets them end is one that waits for them.
DWORD WINAPI WaitForEvent(void* event) {
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 0;
}

// The wait for the other threads, on a thread of its own, which the test watches.
struct Waiter {
    std::set<DWORD> ignored;
    bool all_ended = false;
};

DWORD WINAPI WaitForTheOthers(void* waiter) {
    auto& it = *static_cast<Waiter*>(waiter);
    it.all_ended = support::WaitForOtherThreads(60000, it.ignored);
    return 0;
}

// How long the test sees a waiter go on waiting before it lets the awaited threads end.
constexpr DWORD kStillWaitingMs = 1000;

// Waits for `go`, then starts a thread that waits for `then` and notes its end, and ends.
struct Relay {
    HANDLE go;
    HANDLE then;
    std::atomic<bool> second_ended{false};
};

DWORD WINAPI EndAfterTheFirst(void* relay) {
    auto& it = *static_cast<Relay*>(relay);
    WaitForSingleObject(it.then, INFINITE);
    it.second_ended = true;
    return 0;
}

DWORD WINAPI StartAnotherAndEnd(void* relay) {
    WaitForSingleObject(static_cast<Relay*>(relay)->go, INFINITE);
    const support::KernelHandle second(
        CreateThread(nullptr, 0, EndAfterTheFirst, relay, 0, nullptr));
    return second.IsValid() ? 0 : 1;
}

bool HasEnded(HANDLE thread) {
    DWORD code = 0;
    return GetExitCodeThread(thread, &code) && code != STILL_ACTIVE;
}

support::KernelHandle ManualEvent() {
    return support::KernelHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

support::KernelHandle StartThread(LPTHREAD_START_ROUTINE routine, void* context) {
    return support::KernelHandle(CreateThread(nullptr, 0, routine, context, 0, nullptr));
}

// Whether `thread` still runs after the test has watched it for kStillWaitingMs.
bool StillRuns(HANDLE thread) {
    return WaitForSingleObject(thread, kStillWaitingMs) == DWORD{WAIT_TIMEOUT};
}

bool Ends(HANDLE thread) {
    return WaitForSingleObject(thread, 60000) == DWORD{WAIT_OBJECT_0};
}

TEST(OtherThreads, TheWaitEndsWhenAThreadEndsOnItsOwn) {
    Waiter waiter{support::ThreadsOfThisProcess()};
    ASSERT_EQ(waiter.ignored.count(GetCurrentThreadId()), 1u);
    const support::KernelHandle go = ManualEvent();
    const support::KernelHandle thread = StartThread(WaitForEvent, go.Get());
    const support::KernelHandle waiting = StartThread(WaitForTheOthers, &waiter);
    ASSERT_TRUE(thread.IsValid() && waiting.IsValid());
    EXPECT_TRUE(StillRuns(waiting.Get())) << "it did not wait";
    SetEvent(go.Get());
    ASSERT_TRUE(Ends(waiting.Get()));
    EXPECT_TRUE(waiter.all_ended);
    EXPECT_TRUE(HasEnded(thread.Get()));
}

TEST(OtherThreads, TheWaitFollowsAThreadThatAnotherStartedBeforeItEnded) {
    Waiter waiter{support::ThreadsOfThisProcess()};
    const support::KernelHandle go = ManualEvent();
    const support::KernelHandle then = ManualEvent();
    Relay relay{go.Get(), then.Get()};
    const support::KernelHandle first = StartThread(StartAnotherAndEnd, &relay);
    const support::KernelHandle waiting = StartThread(WaitForTheOthers, &waiter);
    ASSERT_TRUE(first.IsValid() && waiting.IsValid());
    EXPECT_TRUE(StillRuns(waiting.Get())) << "it did not wait for the first thread";
    SetEvent(go.Get());
    ASSERT_TRUE(Ends(first.Get()));
    EXPECT_TRUE(StillRuns(waiting.Get()))
        << "it did not wait for the thread that the first started";
    SetEvent(then.Get());
    ASSERT_TRUE(Ends(waiting.Get()));
    EXPECT_TRUE(waiter.all_ended);
    EXPECT_TRUE(relay.second_ended);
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
