// The folder of the built binaries runs as it is: every DLL that one of them imports lies beside
// them, unless the system has it; and the DLLs beside them are the library and what the two
// deliverables import, directly or through each other, that the system does not have.
#include "built_files.h"
#include "fixtures.h"
#include "folder_imports.h"
#include "pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

TEST(BinaryFolder, EveryImportedDllLiesBesideTheBinariesOrInTheSystemFolder) {
    const std::wstring folder = built::Folder();
    std::vector<std::wstring> binaries = pe::FilesIn(folder, L"*.exe");
    const std::vector<std::wstring> dlls = pe::FilesIn(folder, L"*.dll");
    binaries.insert(binaries.end(), dlls.begin(), dlls.end());
    ASSERT_FALSE(dlls.empty());

    const std::wstring system = pe::SystemFolder();
    for (const std::wstring& binary : binaries) {
        SCOPED_TRACE(testing::PrintToString(binary));
        for (const pe::ImportedDll& dll : pe::ReadImage(folder + binary).imports) {
            EXPECT_TRUE(fixtures::FileExists(folder + Wide(dll.name)) ||
                        fixtures::FileExists(system + Wide(dll.name)))
                << dll.name;
        }
    }
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BinaryFolder, HoldsTheLibraryAndTheDllsThatTheDeliverablesImportAndTheSystemLacks) {
    const std::wstring folder = built::Folder();
    // The program imports the library, which then counts as found beside it.
    const pe::FolderImports imports = pe::ImportsInFolder(folder, {L"WndKelmira.exe"});
    EXPECT_TRUE(imports.missing.empty()) << testing::PrintToString(imports.missing);
    std::vector<std::wstring> beside;
    for (const std::wstring& name : pe::FilesIn(folder, L"*.dll")) {
        beside.push_back(pe::Lower(name));
    }
    ASSERT_GT(imports.beside.size(), 2u) << "the runtime DLLs are missing";
    EXPECT_EQ(Sorted(beside), Sorted(imports.beside));
}

} // namespace
