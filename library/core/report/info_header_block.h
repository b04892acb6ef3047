// The eleven lines that show one BITMAPINFOHEADER; both reports use them unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelmira::report {

// Bytes of a BITMAPINFOHEADER, whatever its own biSize says.
constexpr std::size_t kInfoHeaderSize = 40;

// Offsets of the 32-bit width and height inside it, which the reports compute with.
constexpr std::size_t kInfoHeaderWidthField = 4;
constexpr std::size_t kInfoHeaderHeightField = 8;

// Appends the block for the 40 bytes at `header`.
void AppendInfoHeaderBlock(std::wstring& report, const std::uint8_t* header);

// An upper bound for the characters that one block appends.
std::size_t InfoHeaderBlockMaxLength();

} // namespace kelmira::report
