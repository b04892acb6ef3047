// What the core must produce, written down on its own as an independent oracle: the worked
// examples' report lines and the outcome texts that a caller finds in the message buffer. Needs
// no platform: the native core tests, the Windows tests and the benchmark share it.
#pragma once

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

// The library's outcome texts, as a caller should find them in the message buffer.
inline constexpr wchar_t kSuccess[] = L"正常です。";
inline constexpr wchar_t kWrongBitmapExtension[] = L"拡張子が.bmpでありません。";
inline constexpr wchar_t kWrongIconExtension[] = L"拡張子が.icoでありません。";
std::wstring NotBitmapMessage(const std::wstring& path);
std::wstring TruncatedMessage(const std::wstring& path);

} // namespace fixtures
