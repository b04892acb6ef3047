// Reads the facts of a 64-bit PE file that the program's checks need, from the file's bytes.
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
    IMAGE_OPTIONAL_HEADER64 optional_header = {};
    std::vector<Section> sections;
    // Imported functions by name, per DLL name as the import table spells it.
    std::map<std::string, std::vector<std::string>> imports;
};

// Reads the image at `path`; throws std::runtime_error when it is no 64-bit PE file.
Image ReadImage(const std::wstring& path);

} // namespace pe
