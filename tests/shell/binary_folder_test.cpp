// The folder of the built binaries runs as it is: every DLL that one of them imports lies beside
// them, unless the system has it; and the DLLs beside them are the library and what the two
// deliverables import, directly or through each other, that the system does not have.
#include "built_files.h"
#include "fixtures.h"
#include "pe_image.h"

#include "handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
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
    const support::FindHandle search(FindFirstFileW((folder + pattern).c_str(), &found));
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
        for (const pe::ImportedDll& dll : pe::ReadImage(folder + binary).imports) {
            EXPECT_TRUE(fixtures::FileExists(folder + Wide(dll.name)) ||
                        fixtures::FileExists(system + Wide(dll.name)))
                << dll.name;
        }
    }
}

std::wstring Lower(std::wstring name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return name;
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BinaryFolder, HoldsTheLibraryAndTheDllsThatTheDeliverablesImportAndTheSystemLacks) {
    const std::wstring folder = built::Folder();
    const std::wstring system = SystemFolder();
    const std::wstring library = L"subkelmira.dll";
    // The deliverables, then each DLL beside them that one of the files so far imports.
    std::vector<std::wstring> files = {L"wndkelmira.exe", library};
    for (std::size_t next = 0; next < files.size(); ++next) {
        SCOPED_TRACE(testing::PrintToString(files[next]));
        for (const pe::ImportedDll& dll : pe::ReadImage(folder + files[next]).imports) {
            const std::wstring name = Lower(Wide(dll.name));
            if (std::find(files.begin(), files.end(), name) != files.end()) {
                continue;
            }
            if (fixtures::FileExists(folder + name)) {
                files.push_back(name);
                continue;
            }
            EXPECT_TRUE(fixtures::FileExists(system + name)) << dll.name;
        }
    }
    std::vector<std::wstring> beside;
    for (const std::wstring& name : FilesIn(folder, L"*.dll")) {
        beside.push_back(Lower(name));
    }
    std::vector<std::wstring> imported(files.begin() + 1, files.end());
    ASSERT_GT(imported.size(), 1u) << "the runtime DLLs are missing";
    EXPECT_EQ(Sorted(beside), Sorted(imported));
}

} // namespace
