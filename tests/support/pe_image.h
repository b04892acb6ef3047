// The tests' one reader of PE images, 32-bit or 64-bit: headers, sections, import tables and
// base relocations, from a file's bytes or from a module that the loader mapped into this
// process. In a file a relative virtual address leads through the section that holds it; in a
// mapped image it is the offset from the module's base.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

struct Section {
    std::string name;
    IMAGE_SECTION_HEADER header;
    // The section's bytes: as the file stores them, or as the loader mapped them.
    std::vector<std::uint8_t> data;
};

struct ImportedFunction {
    // The name, or "#" and the ordinal for an import by ordinal.
    std::string name;
    // The relative virtual address of the import address table slot that the loader fills.
    DWORD slot;
};

struct ImportedDll {
    // As the import table spells it.
    std::string name;
    std::vector<ImportedFunction> functions;
};

struct Image {
    IMAGE_FILE_HEADER file_header = {};
    WORD subsystem = 0;
    // IMAGE_DLLCHARACTERISTICS_* of the optional header: NX, dynamic base and the like.
    WORD dll_characteristics = 0;
    std::vector<Section> sections;
    std::vector<ImportedDll> imports;
    // The relative virtual addresses that the loader fixes when it maps the image elsewhere than
    // at its preferred base: the base relocation table's entries, without the padding ones.
    std::vector<DWORD> relocated;

    // The import of `dll`, in any case; nullptr when the image imports nothing from it.
    const ImportedDll* ImportsFrom(const std::string& dll) const;
};

// Reads the image file at `path`; throws std::runtime_error when it is no PE file.
Image ReadImage(const std::wstring& path);

// Reads the image that the loader mapped at `module`. A module whose import table the loader
// has bound still names its functions in the lookup table beside each address table.
Image ReadModule(HMODULE module);

} // namespace pe
