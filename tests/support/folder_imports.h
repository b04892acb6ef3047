// The DLLs that images in a folder import, followed as the loader follows them: a DLL that lies
// beside the images is taken from there and its own imports followed in turn; any other one must
// be the system's. Built on the one PE reader.
#pragma once

#include <string>
#include <vector>

namespace pe {

struct FolderImports {
    // The DLLs in the folder that the first images import, directly or through each other, in
    // lower case, in the order they were found.
    std::vector<std::wstring> beside;
    // The DLLs found neither in the folder nor in the system folder, as an importer spells them,
    // each once.
    std::vector<std::string> missing;
};

// What the images `roots`, names of files in `folder` (with its final separator), import.
FolderImports ImportsInFolder(const std::wstring& folder, const std::vector<std::wstring>& roots);

// The names of the files in `folder` (with its final separator) that match `pattern`.
std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* pattern);

// The system folder, with its final separator.
std::wstring SystemFolder();

std::wstring Lower(std::wstring name);

} // namespace pe
