/*
 * Finds which DLLs a set of images needs, by walking their import tables without loading them. One
 * growing list serves as both the queue of images to read and the record of names already seen.
 * Names are compared in lower case, because Windows file names ignore case.
 */
#include "folder_imports.h"

#include "fixtures.h"
#include "handles.h"
#include "pe_image.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace pe {

namespace {

std::wstring Wide(const std::string& ascii) {
    // Widens character by character, which is right only for ASCII names.
    return std::wstring(ascii.begin(), ascii.end());
}

template <typename Name> bool Contains(const std::vector<Name>& names, const Name& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

FolderImports ImportsInFolder(const std::wstring& folder, const std::vector<std::wstring>& roots) {
    FolderImports found;
    const std::wstring system = SystemFolder();
    // The roots, then each DLL beside them that one of the files so far imports.
    std::vector<std::wstring> files;
    for (const std::wstring& root : roots) {
        files.push_back(Lower(root));
    }
    // The loop goes by index because the body appends to the list, which would invalidate
    // iterators. A name enters from an import only once, so DLLs that import each other do not
    // keep it running.
    for (std::size_t next = 0; next < files.size(); ++next) {
        for (const ImportedDll& dll : ReadImage(folder + files[next]).imports) {
            const std::wstring name = Lower(Wide(dll.name));
            if (Contains(files, name)) {
                continue;
            }
            // The folder is tried before the system folder, so a DLL present in both counts as
            // beside and is read in turn.
            if (fixtures::FileExists(folder + name)) {
                files.push_back(name);
                found.beside.push_back(name);
                continue;
            }
            if (!Contains(found.missing, dll.name) && !fixtures::FileExists(system + name)) {
                found.missing.push_back(dll.name);
            }
        }
    }
    return found;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry = {};
    const support::FindHandle search(FindFirstFileW((folder + pattern).c_str(), &entry));
    if (!search.IsValid()) {
        return names;
    }
    // FindFirstFileW has already filled in the first match, so it is stored before the next is
    // asked for.
    do {
        names.push_back(entry.cFileName);
    } while (FindNextFileW(search.Get(), &entry));
    return names;
}

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length) + L"\\";
}

std::wstring Lower(std::wstring name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return name;
}

} // namespace pe
