// The Windows test programs' main. GoogleTest watches each thread that uses its thread-local
// state with a thread of its own, which waits for that thread's end. A watcher still waiting
// when the process exits is killed by the exit, and 32-bit Wine now and then crashes while it
// tears such a thread down, so that a program whose tests passed ends with a fault. Here the
// tests run on a thread of their own; once it ends, the watchers end by themselves, and main
// returns only when no other thread is left.
#include "handles.h"
#include "other_threads.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

struct Arguments {
    int count;
    char** values;
    int result;
};

DWORD WINAPI RunTests(void* context) {
    auto& arguments = *static_cast<Arguments*>(context);
    testing::InitGoogleTest(&arguments.count, arguments.values);
    arguments.result = RUN_ALL_TESTS();
    return 0;
}

// Long enough for any watcher to see its thread's end; a thread that outlasts it is left to
// the exit.
constexpr DWORD kThreadsEndWithinMs = 10000;

} // namespace

int main(int count, char** values) {
    Arguments arguments{count, values, 1};
    support::KernelHandle tests(CreateThread(nullptr, 0, RunTests, &arguments, 0, nullptr));
    if (!tests.IsValid()) {
        RunTests(&arguments);
        return arguments.result;
    }
    WaitForSingleObject(tests.Get(), INFINITE);
    tests.Reset();
    support::WaitForOtherThreads(kThreadsEndWithinMs);
    return arguments.result;
}
