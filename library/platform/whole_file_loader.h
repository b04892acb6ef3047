// Reads a file whole into one block with a single read.
#pragma once

#include <cstdint>
#include <memory>

namespace kelmira {

struct FileContents {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t count = 0; // bytes actually read
};

// Returns true with the whole file in `contents` and "正常です。" in `message`, or false with
// the reason in `message` and `contents` left empty.
bool LoadWholeFile(const wchar_t* path, FileContents& contents, wchar_t* message);

} // namespace kelmira
