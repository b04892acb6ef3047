// Reads the facts of a PE file, 32-bit or 64-bit, that the checks on the built binaries need,
// from the file's bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pe {

struct Section {
    std::string name;
    IMAGE_SECTION_HEADER header;
    std::vector<std::uint8_t> raw_data; // the bytes stored in the file
};

struct Image {
    IMAGE_FILE_HEADER file_header = {};
    WORD subsystem = 0;
    std::vector<Section> sections;
    // Imported functions by name, per DLL name as the import table spells it.
    std::map<std::string, std::vector<std::string>> imports;
};

// Reads the image at `path`; throws std::runtime_error when it is no PE file.
Image ReadImage(const std::wstring& path);

} // namespace pe
