// Where the checked binaries lie and which architecture they are built for. The checks read the
// binaries beside themselves, unless KELMIRA_IMAGE_FOLDER names the folder of another build and
// KELMIRA_IMAGE_MACHINE (x86 or x64) that build's architecture: a 32-bit build, whose own test
// programs cannot run here, is checked that way by a 64-bit build's checks.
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
