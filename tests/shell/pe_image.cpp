/*
 * Loads a whole PE file into memory and turns it into an Image of headers, sections with their raw
 * bytes, and imports by DLL. ReadImage drives the work: the bytes go into a Reader, whose bounds
 * checks guard the later reads, and the headers are followed from the MZ header to the section
 * table. The import table comes last, because its addresses are relative to the loaded image and
 * FileOffset needs the finished section list to find them in the file. Malformed input ends in
 * std::runtime_error.
 */
#include "pe_image.h"

#include "platform/unique_handle.h"

#include <cstring>
#include <stdexcept>

namespace pe {

namespace {

std::vector<std::uint8_t> ReadFileBytes(const std::wstring& path) {
    kelmira::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file.IsValid() || !GetFileSizeEx(file.Get(), &size)) {
        throw std::runtime_error("cannot open the image");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    // ReadFile may succeed with fewer bytes than asked for, so the count is compared too.
    if (!ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &read, nullptr) ||
        read != bytes.size()) {
        throw std::runtime_error("cannot read the image");
    }
    return bytes;
}

// Owns the file's bytes and hands out copies, so results stay valid after the reader is gone.
class Reader {
  public:
    explicit Reader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    template <typename T> T At(std::size_t offset) const {
        // Testing the offset first keeps the unsigned subtraction from wrapping. With 100 bytes, a
        // DWORD at 98 fails because 2 < 4.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) {
            throw std::runtime_error("read past the end of the image");
        }
        T value;
        // Copying avoids a misaligned access, as a file offset need not suit T.
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }

    std::string StringAt(std::size_t offset) const {
        std::string text;
        // A string without a terminator ends in the exception from At, not in a read beyond the
        // buffer.
        while (char c = At<char>(offset++)) {
            text += c;
        }
        return text;
    }

    std::vector<std::uint8_t> Slice(std::size_t offset, std::size_t count) const {
        if (offset > bytes_.size() || bytes_.size() - offset < count) {
            throw std::runtime_error("section past the end of the image");
        }
        const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
        return {first, first + static_cast<std::ptrdiff_t>(count)};
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

// The file offset of a relative virtual address, through the section that holds it.
std::size_t FileOffset(const std::vector<Section>& sections, DWORD rva) {
    for (const auto& section : sections) {
        const DWORD start = section.header.VirtualAddress;
        // The bound is the size stored in the file, so an address in a section's zero-filled tail
        // is rejected. With a section at 0x3000 stored at 0x1800, address 0x3010 gives 0x1810.
        if (rva >= start && rva < start + section.header.SizeOfRawData) {
            return section.header.PointerToRawData + (rva - start);
        }
    }
    throw std::runtime_error("address outside every section");
}

// What differs between the 32-bit and the 64-bit optional header, as far as the checks go.
struct OptionalHeader {
    WORD subsystem;
    IMAGE_DATA_DIRECTORY import_directory;
    bool is_64_bit; // import thunks of 8 bytes rather than 4
};

// A template because both header types name these fields alike but place them differently.
template <typename Header> OptionalHeader Facts(const Header& header, bool is_64_bit) {
    return {header.Subsystem, header.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT], is_64_bit};
}

OptionalHeader ReadOptionalHeader(const Reader& reader, std::size_t offset) {
    // The magic is the first WORD of both layouts, so it can be read before the layout is known.
    switch (reader.At<WORD>(offset)) {
    case IMAGE_NT_OPTIONAL_HDR32_MAGIC:
        return Facts(reader.At<IMAGE_OPTIONAL_HEADER32>(offset), false);
    case IMAGE_NT_OPTIONAL_HDR64_MAGIC:
        return Facts(reader.At<IMAGE_OPTIONAL_HEADER64>(offset), true);
    default:
        throw std::runtime_error("no PE optional header");
    }
}

// One import thunk: an ordinal, or the address of a hint and a name.
struct Thunk {
    bool is_ordinal;
    DWORD value;
};

Thunk ReadThunk(const Reader& reader, std::size_t offset, bool is_64_bit) {
    if (is_64_bit) {
        const auto entry = reader.At<ULONGLONG>(offset);
        // The 64-bit flag is bit 63, which the cast drops: 0x8000000000000010 gives ordinal 0x10.
        // The 32-bit flag lies inside the DWORD and has to be masked off below.
        return {(entry & IMAGE_ORDINAL_FLAG64) != 0, static_cast<DWORD>(entry)};
    }
    const auto entry = reader.At<DWORD>(offset);
    return {(entry & IMAGE_ORDINAL_FLAG32) != 0, entry & ~IMAGE_ORDINAL_FLAG32};
}

std::map<std::string, std::vector<std::string>>
ReadImports(const Reader& reader, const Image& image, const OptionalHeader& header) {
    std::map<std::string, std::vector<std::string>> imports;
    const auto& directory = header.import_directory;
    const std::size_t thunk_size = header.is_64_bit ? sizeof(ULONGLONG) : sizeof(DWORD);
    if (directory.VirtualAddress == 0) {
        return imports;
    }
    std::size_t descriptor_offset = FileOffset(image.sections, directory.VirtualAddress);
    for (;; descriptor_offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto descriptor = reader.At<IMAGE_IMPORT_DESCRIPTOR>(descriptor_offset);
        if (descriptor.Name == 0) {
            return imports;
        }
        // The entry is created even if no function follows, and descriptors that spell the same
        // DLL name alike add to one list.
        auto& names = imports[reader.StringAt(FileOffset(image.sections, descriptor.Name))];
        // Both fields can lead to the names; the second serves images that leave the first at
        // zero.
        const DWORD thunks =
            descriptor.OriginalFirstThunk ? descriptor.OriginalFirstThunk : descriptor.FirstThunk;
        for (std::size_t offset = FileOffset(image.sections, thunks);; offset += thunk_size) {
            const Thunk thunk = ReadThunk(reader, offset, header.is_64_bit);
            // A zero thunk ends the list. The flag is tested as well, so that an ordinal of 0 is
            // not taken for the end.
            if (!thunk.is_ordinal && thunk.value == 0) {
                break;
            }
            if (thunk.is_ordinal) {
                names.push_back("#" + std::to_string(LOWORD(thunk.value)));
                continue;
            }
            // IMAGE_IMPORT_BY_NAME: a two-byte hint, then the name.
            names.push_back(reader.StringAt(FileOffset(image.sections, thunk.value) + 2));
        }
    }
}

} // namespace

Image ReadImage(const std::wstring& path) {
    const Reader reader(ReadFileBytes(path));
    const auto dos_header = reader.At<IMAGE_DOS_HEADER>(0);
    if (dos_header.e_magic != IMAGE_DOS_SIGNATURE) {
        throw std::runtime_error("no MZ header");
    }
    // The signature, the file header and the optional header, which has the same place in the
    // 32-bit and the 64-bit layout.
    const auto nt_offset = static_cast<std::size_t>(dos_header.e_lfanew);
    // A negative e_lfanew becomes a huge offset, which At rejects.
    if (reader.At<DWORD>(nt_offset) != IMAGE_NT_SIGNATURE) {
        throw std::runtime_error("no PE header");
    }
    Image image;
    image.file_header = reader.At<IMAGE_FILE_HEADER>(nt_offset + sizeof(DWORD));
    const std::size_t optional_offset = nt_offset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader);
    const OptionalHeader optional_header = ReadOptionalHeader(reader, optional_offset);
    image.subsystem = optional_header.subsystem;
    // The section table follows the optional header at its recorded size, not at the size of a
    // struct: 0x98 + 0xF0 gives 0x188.
    std::size_t section_offset = optional_offset + image.file_header.SizeOfOptionalHeader;
    for (WORD i = 0; i < image.file_header.NumberOfSections; ++i) {
        const auto header = reader.At<IMAGE_SECTION_HEADER>(section_offset);
        section_offset += sizeof(IMAGE_SECTION_HEADER);
        const char* name = reinterpret_cast<const char*>(header.Name);
        // A name of eight characters fills the field without a terminator, hence the bounded
        // length.
        image.sections.push_back({std::string(name, strnlen(name, IMAGE_SIZEOF_SHORT_NAME)), header,
                                  reader.Slice(header.PointerToRawData, header.SizeOfRawData)});
    }
    image.imports = ReadImports(reader, image, optional_header);
    return image;
}

} // namespace pe
