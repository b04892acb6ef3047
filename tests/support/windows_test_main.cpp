// The Windows test programs' main. GoogleTest watches each thread that uses its thread-local
// state with a thread of its own, which waits for that thread's end. A watcher still waiting
// when the process exits is killed by the exit, and 32-bit Wine now and then crashes while it
// tears such a thread down, so that a program whose tests passed ends with a fault. Here the
// tests run on a thread of their own; once it ends, the watchers end by themselves, and main
// returns only when no other thread is left.
//
// A crash ends the program at once with the exception's code as its status, after a line on the
// error output that names the code and the place. Left to Wine's debugger, which prints a
// backtrace and ends the process (the prefix shows no crash dialog), a crashed program ended
// now and then with status 0, about one run in seven, and so passed the test that crashed.
#include "handles.h"
#include "other_threads.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace {

// Appends `value` in hexadecimal; nothing here may take a lock that the crashed thread holds.
void AppendHex(char*& end, std::uint64_t value) {
    *end++ = '0';
    *end++ = 'x';
    for (int shift = 60; shift >= 0; shift -= 4) {
        const unsigned digit = unsigned(value >> shift) & 0xFU;
        if (digit != 0 || shift == 0 || end[-1] != 'x') {
            *end++ = "0123456789ABCDEF"[digit];
        }
    }
}

void Append(char*& end, const char* text) {
    while (*text != '\0') {
        *end++ = *text++;
    }
}

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const auto address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    HMODULE module = nullptr;
    char module_name[MAX_PATH] = "an unknown module";
    // Asked for no address, the system names this program.
    if (address != 0 &&
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(record.ExceptionAddress), &module)) {
        GetModuleFileNameA(module, module_name, MAX_PATH);
    }
    char line[MAX_PATH + 128];
    char* end = line;
    Append(end, "Unhandled exception ");
    AppendHex(end, record.ExceptionCode);
    Append(end, " at ");
    AppendHex(end, address);
    Append(end, ", ");
    Append(end, module_name);
    Append(end, " + ");
    AppendHex(end, address - reinterpret_cast<std::uintptr_t>(module));
    Append(end, "\n");
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, DWORD(end - line), &written, nullptr);
    // Linux sees the status's low byte only.
    TerminateProcess(GetCurrentProcess(),
                     (record.ExceptionCode & 0xFFU) != 0 ? record.ExceptionCode : 1);
    return EXCEPTION_CONTINUE_SEARCH;
}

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
    SetUnhandledExceptionFilter(EndOnCrash);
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
