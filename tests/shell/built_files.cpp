/*
 * Locates the built binaries through the running program's own folder.
 */
#include "built_files.h"

#include "fixtures.h"

namespace built {

std::wstring Folder() {
    return fixtures::FolderOfThisProgram();
}

std::wstring PathOf(const std::wstring& name) {
    // Adds no separator, so Folder() must end with one.
    return Folder() + name;
}

// Follows the bitness this code is compiled for.
WORD ExpectedMachine() {
#ifdef _WIN64
    return IMAGE_FILE_MACHINE_AMD64;
#else
    return IMAGE_FILE_MACHINE_I386;
#endif
}

} // namespace built
