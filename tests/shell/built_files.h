// Where the checked binaries lie, beside the checks themselves, and which architecture they are
// built for: that of the checks, which are built with them.
#pragma once

#include <windows.h>

#include <string>

namespace built {

// The folder, with its final separator.
std::wstring Folder();
std::wstring PathOf(const std::wstring& name);
// IMAGE_FILE_MACHINE_I386 or IMAGE_FILE_MACHINE_AMD64.
WORD ExpectedMachine();

} // namespace built
