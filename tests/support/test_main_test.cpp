// The test programs' main: a program whose test crashes ends with the exception's code as its
// status, every time, after a line that names the code and the module where it happened.
#include "fixtures.h"
#include "handles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a program said on its output and error output, and the status it ended with.
struct Ending {
    std::string output;
    DWORD status;
};

Ending RunToItsEnd(const std::wstring& program) {
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
    support::KernelHandle read;
    support::KernelHandle write;
    if (!CreatePipe(read.Put(), write.Put(), &inherited, 0)) {
        return {"cannot make a pipe, error " + std::to_string(GetLastError()), STILL_ACTIVE};
    }
    SetHandleInformation(read.Get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write.Get();
    startup.hStdError = write.Get();
    std::wstring command = L"\"" + program + L"\"";
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
        return {"cannot start it, error " + std::to_string(GetLastError()), STILL_ACTIVE};
    }
    const support::KernelHandle child(process.hProcess);
    const support::KernelHandle thread(process.hThread);
    // The output ends when the child has gone, which holds the only other end.
    write.Reset();
    Ending ending = {"", STILL_ACTIVE};
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(read.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        ending.output.append(buffer, got);
    }
    WaitForSingleObject(child.Get(), INFINITE);
    GetExitCodeProcess(child.Get(), &ending.status);
    return ending;
}

TEST(TestMain, ACrashEndsTheProgramWithTheExceptionsCodeAfterALineThatSaysWhere) {
    const Ending ending = RunToItsEnd(fixtures::FolderOfThisProgram() + L"crashing_tests.exe");
    EXPECT_EQ(ending.status, DWORD{EXCEPTION_ACCESS_VIOLATION}) << ending.output;
    EXPECT_NE(ending.output.find("Unhandled exception 0xC0000005 at 0x"), std::string::npos)
        << ending.output;
    EXPECT_NE(ending.output.find("crashing_tests.exe + 0x"), std::string::npos) << ending.output;
}

} // namespace
