// Test fixtures: expected reports, temporary files, the system's own texts; the file bytes
// themselves come from fixture_bytes.h.
#pragma once

#include "fixture_bytes.h"

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixtures {

// The lines of the worked examples' reports, without line ends: 23 and 36.
std::vector<std::wstring> WorkedExampleBitmapLines();
std::vector<std::wstring> WorkedExampleIconLines();

extern const std::wstring kSeparator; // 36 asterisks, no line end

// Joins lines, each followed by CR LF.
std::wstring Report(const std::vector<std::wstring>& lines);
// Splits a report into its lines; fails the test if it does not end in CR LF.
std::vector<std::wstring> SplitLines(const std::wstring& report);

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

// The library's outcome texts, as a caller should find them in the message buffer.
inline constexpr wchar_t kSuccess[] = L"正常です。";
inline constexpr wchar_t kWrongBitmapExtension[] = L"拡張子が.bmpでありません。";
inline constexpr wchar_t kWrongIconExtension[] = L"拡張子が.icoでありません。";
std::wstring CannotOpenMessage(const std::wstring& path, DWORD code);
std::wstring NotBitmapMessage(const std::wstring& path);
std::wstring TruncatedMessage(const std::wstring& path);

// The folder of the running test program, with its final separator: the build puts every
// binary there.
std::wstring FolderOfThisProgram();

} // namespace fixtures
