#include "pe_image.h"

#include "platform/unique_handle.h"

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace pe {

namespace {

std::vector<std::uint8_t> ReadFileBytes(const std::wstring& path) {
    const kelmira::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file.IsValid() || !GetFileSizeEx(file.Get(), &size)) {
        throw std::runtime_error("cannot open the image");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    if (!ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &read, nullptr) ||
        read != bytes.size()) {
        throw std::runtime_error("cannot read the image");
    }
    return bytes;
}

// Where an image's bytes lie: as a file stores them, or as the loader mapped them.
enum class Layout { kFile, kMapped };

// Bounded reads of an image's bytes; every read that would leave them throws.
class Reader {
  public:
    Reader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    template <typename T> T At(std::size_t offset) const {
        if (offset > size_ || size_ - offset < sizeof(T)) {
            throw std::runtime_error("read past the end of the image");
        }
        T value;
        std::memcpy(&value, bytes_ + offset, sizeof(T));
        return value;
    }

    std::string StringAt(std::size_t offset) const {
        std::string text;
        while (char c = At<char>(offset++)) {
            text += c;
        }
        return text;
    }

    std::vector<std::uint8_t> Slice(std::size_t offset, std::size_t count) const {
        if (offset > size_ || size_ - offset < count) {
            throw std::runtime_error("section past the end of the image");
        }
        return {bytes_ + offset, bytes_ + offset + count};
    }

  private:
    const std::uint8_t* bytes_;
    std::size_t size_;
};

// What differs between the 32-bit and the 64-bit optional header, as far as the reader goes.
struct OptionalHeader {
    WORD subsystem;
    WORD dll_characteristics;
    DWORD size_of_image;
    IMAGE_DATA_DIRECTORY import_directory;
    IMAGE_DATA_DIRECTORY relocation_directory;
    bool is_64_bit; // import thunks of 8 bytes rather than 4
};

// The data directory `entry`, empty where the header has fewer.
template <typename Header> IMAGE_DATA_DIRECTORY Directory(const Header& header, DWORD entry) {
    if (header.NumberOfRvaAndSizes > entry) {
        return header.DataDirectory[entry];
    }
    return {};
}

template <typename Header> OptionalHeader Facts(const Header& header, bool is_64_bit) {
    return {header.Subsystem,
            header.DllCharacteristics,
            header.SizeOfImage,
            Directory(header, IMAGE_DIRECTORY_ENTRY_IMPORT),
            Directory(header, IMAGE_DIRECTORY_ENTRY_BASERELOC),
            is_64_bit};
}

// The headers that every image starts with, at the same offsets in both layouts.
struct Headers {
    IMAGE_FILE_HEADER file_header;
    OptionalHeader optional;
    std::size_t section_table; // the offset of the first section header
};

Headers ReadHeaders(const Reader& reader) {
    const auto dos_header = reader.At<IMAGE_DOS_HEADER>(0);
    if (dos_header.e_magic != IMAGE_DOS_SIGNATURE) {
        throw std::runtime_error("no MZ header");
    }
    // The signature, the file header and the optional header, which has the same place in the
    // 32-bit and the 64-bit layout.
    const auto nt_offset = static_cast<std::size_t>(dos_header.e_lfanew);
    if (reader.At<DWORD>(nt_offset) != IMAGE_NT_SIGNATURE) {
        throw std::runtime_error("no PE header");
    }
    Headers headers = {};
    headers.file_header = reader.At<IMAGE_FILE_HEADER>(nt_offset + sizeof(DWORD));
    const std::size_t optional_offset = nt_offset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader);
    switch (reader.At<WORD>(optional_offset)) {
    case IMAGE_NT_OPTIONAL_HDR32_MAGIC:
        headers.optional = Facts(reader.At<IMAGE_OPTIONAL_HEADER32>(optional_offset), false);
        break;
    case IMAGE_NT_OPTIONAL_HDR64_MAGIC:
        headers.optional = Facts(reader.At<IMAGE_OPTIONAL_HEADER64>(optional_offset), true);
        break;
    default:
        throw std::runtime_error("no PE optional header");
    }
    headers.section_table = optional_offset + headers.file_header.SizeOfOptionalHeader;
    return headers;
}

class ImageReader {
  public:
    ImageReader(const Reader& reader, Layout layout) : reader_(reader), layout_(layout) {}

    Image Read() const {
        const Headers headers = ReadHeaders(reader_);
        Image image;
        image.file_header = headers.file_header;
        image.subsystem = headers.optional.subsystem;
        image.dll_characteristics = headers.optional.dll_characteristics;
        std::size_t offset = headers.section_table;
        for (WORD i = 0; i < image.file_header.NumberOfSections; ++i) {
            const auto header = reader_.At<IMAGE_SECTION_HEADER>(offset);
            offset += sizeof(IMAGE_SECTION_HEADER);
            const char* name = reinterpret_cast<const char*>(header.Name);
            Section section{std::string(name, strnlen(name, IMAGE_SIZEOF_SHORT_NAME)), header, {}};
            if (layout_ == Layout::kFile) {
                section.data = reader_.Slice(header.PointerToRawData, header.SizeOfRawData);
            }
            image.sections.push_back(std::move(section));
        }
        image.imports = ReadImports(image.sections, headers.optional);
        image.relocated = ReadRelocations(image.sections, headers.optional.relocation_directory);
        return image;
    }

  private:
    // The offset in the bytes of a relative virtual address.
    std::size_t OffsetOf(const std::vector<Section>& sections, DWORD rva) const {
        if (layout_ == Layout::kMapped) {
            return rva;
        }
        for (const auto& section : sections) {
            const DWORD start = section.header.VirtualAddress;
            if (rva >= start && rva - start < section.header.SizeOfRawData) {
                return section.header.PointerToRawData + (rva - start);
            }
        }
        throw std::runtime_error("address outside every section");
    }

    // One import thunk: an ordinal, or the address of a hint and a name.
    struct Thunk {
        bool is_ordinal;
        DWORD value;
    };

    Thunk ReadThunk(std::size_t offset, bool is_64_bit) const {
        if (is_64_bit) {
            const auto entry = reader_.At<ULONGLONG>(offset);
            return {(entry & IMAGE_ORDINAL_FLAG64) != 0, static_cast<DWORD>(entry)};
        }
        const auto entry = reader_.At<DWORD>(offset);
        return {(entry & IMAGE_ORDINAL_FLAG32) != 0, entry & ~IMAGE_ORDINAL_FLAG32};
    }

    std::vector<ImportedDll> ReadImports(const std::vector<Section>& sections,
                                         const OptionalHeader& header) const {
        std::vector<ImportedDll> imports;
        const auto& directory = header.import_directory;
        if (directory.VirtualAddress == 0) {
            return imports;
        }
        const DWORD thunk_size = header.is_64_bit ? sizeof(ULONGLONG) : sizeof(DWORD);
        for (DWORD entry = directory.VirtualAddress;; entry += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto descriptor = reader_.At<IMAGE_IMPORT_DESCRIPTOR>(OffsetOf(sections, entry));
            if (descriptor.Name == 0) {
                return imports;
            }
            ImportedDll dll{reader_.StringAt(OffsetOf(sections, descriptor.Name)), {}};
            // Once mapped, the address table holds addresses; only a lookup table still names.
            DWORD names = descriptor.OriginalFirstThunk;
            if (names == 0 && layout_ == Layout::kFile) {
                names = descriptor.FirstThunk;
            }
            for (DWORD index = 0; names != 0; ++index) {
                const Thunk thunk =
                    ReadThunk(OffsetOf(sections, names + index * thunk_size), header.is_64_bit);
                if (!thunk.is_ordinal && thunk.value == 0) {
                    break;
                }
                const DWORD slot = descriptor.FirstThunk + index * thunk_size;
                if (thunk.is_ordinal) {
                    dll.functions.push_back({"#" + std::to_string(LOWORD(thunk.value)), slot});
                    continue;
                }
                // IMAGE_IMPORT_BY_NAME: a two-byte hint, then the name.
                dll.functions.push_back(
                    {reader_.StringAt(OffsetOf(sections, thunk.value) + sizeof(WORD)), slot});
            }
            imports.push_back(std::move(dll));
        }
    }

    // The table is a run of blocks, one for each page that holds addresses to fix: the page's
    // address and the block's size, then an entry of two bytes for each address, its type in the
    // top four bits and its offset in the page below; entries of the type
    // IMAGE_REL_BASED_ABSOLUTE only pad a block to a multiple of four bytes.
    std::vector<DWORD> ReadRelocations(const std::vector<Section>& sections,
                                       const IMAGE_DATA_DIRECTORY& directory) const {
        std::vector<DWORD> relocated;
        DWORD at = 0;
        while (directory.VirtualAddress != 0 &&
               directory.Size - at >= sizeof(IMAGE_BASE_RELOCATION)) {
            const std::size_t block = OffsetOf(sections, directory.VirtualAddress + at);
            const auto header = reader_.At<IMAGE_BASE_RELOCATION>(block);
            if (header.SizeOfBlock < sizeof(IMAGE_BASE_RELOCATION) ||
                header.SizeOfBlock > directory.Size - at) {
                throw std::runtime_error("a base relocation block outside its table");
            }
            const DWORD entries = (header.SizeOfBlock - DWORD(sizeof(header))) / sizeof(WORD);
            for (DWORD entry = 0; entry < entries; ++entry) {
                const auto value = reader_.At<WORD>(block + sizeof(header) + entry * sizeof(WORD));
                if (value >> 12 != IMAGE_REL_BASED_ABSOLUTE) {
                    relocated.push_back(header.VirtualAddress + (value & 0xFFFu));
                }
            }
            at += header.SizeOfBlock;
        }
        return relocated;
    }

    Reader reader_;
    Layout layout_;
};

} // namespace

const ImportedDll* Image::ImportsFrom(const std::string& dll) const {
    for (const ImportedDll& imported : imports) {
        if (lstrcmpiA(imported.name.c_str(), dll.c_str()) == 0) {
            return &imported;
        }
    }
    return nullptr;
}

Image ReadImage(const std::wstring& path) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    return ImageReader(Reader(bytes.data(), bytes.size()), Layout::kFile).Read();
}

Image ReadModule(HMODULE module) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    // The headers lie in the image's first page; they give the size of the whole.
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    const Headers headers = ReadHeaders(Reader(base, system.dwPageSize));
    return ImageReader(Reader(base, headers.optional.size_of_image), Layout::kMapped).Read();
}

} // namespace pe
