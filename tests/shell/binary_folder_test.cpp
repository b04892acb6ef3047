// The folder of the built binaries runs as it is: every DLL that one of them imports lies beside
// them, unless the system has it.
#include "built_files.h"
#include "fixtures.h"
#include "pe_image.h"

#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length) + L"\\";
}

// The names of the folder's files that match `pattern`.
std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found = {};
    const kelmira::FindHandle search(FindFirstFileW((folder + pattern).c_str(), &found));
    if (!search.IsValid()) {
        return names;
    }
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileW(search.Get(), &found));
    return names;
}

std::wstring Wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

TEST(BinaryFolder, EveryImportedDllLiesBesideTheBinariesOrInTheSystemFolder) {
    const std::wstring folder = built::Folder();
    std::vector<std::wstring> binaries = FilesIn(folder, L"*.exe");
    const std::vector<std::wstring> dlls = FilesIn(folder, L"*.dll");
    binaries.insert(binaries.end(), dlls.begin(), dlls.end());
    ASSERT_FALSE(dlls.empty());

    const std::wstring system = SystemFolder();
    for (const std::wstring& binary : binaries) {
        SCOPED_TRACE(testing::PrintToString(binary));
        for (const auto& [dll, functions] : pe::ReadImage(folder + binary).imports) {
            EXPECT_TRUE(fixtures::FileExists(folder + Wide(dll)) ||
                        fixtures::FileExists(system + Wide(dll)))
                << dll;
        }
    }
}

} // namespace
