// A file that another process holds open for writing: the loader's open fails with the
// system's text for the sharing violation, the caller's report stays as it was, and the file is
// left as it was; once the other process lets it go, the same file is reported.
#include "fixtures.h"

#include "SubKelmira.h"
#include "handles.h"

#include <gtest/gtest.h>

#include <string>

using namespace fixtures;

namespace {

using kelmira::AnalysisFunction;

constexpr DWORD kExitWait = 30000; // ms

using support::KernelHandle;

std::wstring HelperPath() {
    return FolderOfThisProgram() + L"hold_for_writing.exe";
}

// The helper process holding one file open for writing until Release().
class Holder {
  public:
    explicit Holder(const std::wstring& path) {
        SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
        KernelHandle child_input, child_output;
        if (!CreatePipe(child_input.Put(), input_.Put(), &inherited, 0) ||
            !CreatePipe(output_.Put(), child_output.Put(), &inherited, 0)) {
            ADD_FAILURE() << "cannot make the helper's pipes";
            return;
        }
        // The parent's ends stay here, or the child would never see its input end.
        SetHandleInformation(input_.Get(), HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_.Get(), HANDLE_FLAG_INHERIT, 0);

        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = child_input.Get();
        startup.hStdOutput = child_output.Get();
        startup.hStdError = child_output.Get();
        std::wstring command = L"\"" + HelperPath() + L"\" \"" + path + L"\"";
        PROCESS_INFORMATION process = {};
        if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                            nullptr, &startup, &process)) {
            ADD_FAILURE() << "cannot start the helper, error " << GetLastError();
            return;
        }
        process_ = KernelHandle(process.hProcess);
        // Only the process is waited for: its first thread's handle goes at once.
        const KernelHandle thread(process.hThread);
    }

    // Waits for the helper's word that it holds the file; false if it ends without it.
    bool WaitUntilHeld() {
        std::string said;
        char c = 0;
        DWORD read = 0;
        while (said.find('\n') == std::string::npos &&
               ReadFile(output_.Get(), &c, 1, &read, nullptr) && read == 1) {
            said.push_back(c);
        }
        return said == "held\n";
    }

    // Ends the helper's input, so that it closes the file and ends; returns its exit code.
    DWORD Release() {
        input_.Reset();
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(process_.Get(), kExitWait) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process_.Get(), &code);
        }
        return code;
    }

    ~Holder() {
        if (process_.Get() != nullptr) {
            Release();
        }
    }

  private:
    KernelHandle process_, input_, output_;
};

Bytes ReadBack(const std::wstring& path) {
    const kelmira::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        ADD_FAILURE() << "cannot read the file back";
        return {};
    }
    Bytes bytes(GetFileSize(file.Get(), nullptr));
    DWORD read = 0;
    ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);
    return bytes;
}

struct HeldCase {
    const char* name;
    AnalysisFunction analysis;
    const wchar_t* file_name;
    Bytes (*bytes)();
};

void PrintTo(const HeldCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldByAnotherProcess : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldByAnotherProcess, SharingViolationAndTheFileUnchanged) {
    const HeldCase& c = GetParam();
    TempFolder folder;
    const Bytes bytes = c.bytes();
    const std::wstring path = folder.Write(c.file_name, bytes);
    std::wstring report = L"an earlier report";
    wchar_t message[kelmira::kMessageCapacity];

    Holder holder(path);
    ASSERT_TRUE(holder.WaitUntilHeld()) << "the helper did not open the file";
    EXPECT_EQ(c.analysis(path.c_str(), report, message), 0);
    EXPECT_EQ(message, CannotOpenMessage(path, ERROR_SHARING_VIOLATION));
    EXPECT_EQ(report, L"an earlier report");
    EXPECT_EQ(holder.Release(), 0u) << "the helper did not end by itself";

    EXPECT_EQ(ReadBack(path), bytes);
    EXPECT_EQ(c.analysis(path.c_str(), report, message), 1);
    EXPECT_STREQ(message, kSuccess);
}

INSTANTIATE_TEST_SUITE_P(
    Exports, HeldByAnotherProcess,
    ::testing::Values(HeldCase{"Bitmap", FnAnalBitmap, L"held.bmp", WorkedExampleBitmap},
                      HeldCase{"Icon", FnAnalIcon, L"held.ico", WorkedExampleIcon}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
