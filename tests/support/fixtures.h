// Test fixtures of the Windows test programs: temporary files, the system's own texts; the
// expected reports, outcome texts and file bytes come from the core tests' fixtures.
#pragma once

#include "expected_output.h"
#include "fixture_bytes.h"

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixtures {

// A folder of its own under the temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& Path() const { return path_; }
    // Writes `bytes` into the file `name` of the folder and returns its full path.
    std::wstring Write(const std::wstring& name, const Bytes& bytes) const;

  private:
    std::wstring path_;
};

// FormatMessageW's own text for `code`, as the library should quote it.
std::wstring SystemText(DWORD code);

// The loader's text for a file it cannot open, as a caller should find it.
std::wstring CannotOpenMessage(const std::wstring& path, DWORD code);

// True when a file or folder of that path exists.
bool FileExists(const std::wstring& path);

// The folder of the running test program, with its final separator: the build puts every
// binary there.
std::wstring FolderOfThisProgram();

} // namespace fixtures
