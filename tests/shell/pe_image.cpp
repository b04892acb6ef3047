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
    if (!ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &read, nullptr) ||
        read != bytes.size()) {
        throw std::runtime_error("cannot read the image");
    }
    return bytes;
}

class Reader {
  public:
    explicit Reader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    template <typename T> T At(std::size_t offset) const {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) {
            throw std::runtime_error("read past the end of the image");
        }
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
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
        if (offset > bytes_.size() || bytes_.size() - offset < count) {
            throw std::runtime_error("section past the end of the image");
        }
        return {bytes_.begin() + offset, bytes_.begin() + offset + count};
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

// The file offset of a relative virtual address, through the section that holds it.
std::size_t FileOffset(const std::vector<Section>& sections, DWORD rva) {
    for (const auto& section : sections) {
        const DWORD start = section.header.VirtualAddress;
        if (rva >= start && rva < start + section.header.SizeOfRawData) {
            return section.header.PointerToRawData + (rva - start);
        }
    }
    throw std::runtime_error("address outside every section");
}

std::map<std::string, std::vector<std::string>> ReadImports(const Reader& reader,
                                                            const Image& image) {
    std::map<std::string, std::vector<std::string>> imports;
    const auto& directory = image.optional_header.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return imports;
    }
    std::size_t descriptor_offset = FileOffset(image.sections, directory.VirtualAddress);
    for (;; descriptor_offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto descriptor = reader.At<IMAGE_IMPORT_DESCRIPTOR>(descriptor_offset);
        if (descriptor.Name == 0) {
            return imports;
        }
        auto& names = imports[reader.StringAt(FileOffset(image.sections, descriptor.Name))];
        const DWORD thunks =
            descriptor.OriginalFirstThunk ? descriptor.OriginalFirstThunk : descriptor.FirstThunk;
        for (std::size_t thunk = FileOffset(image.sections, thunks);; thunk += sizeof(ULONGLONG)) {
            const auto entry = reader.At<ULONGLONG>(thunk);
            if (entry == 0) {
                break;
            }
            if (entry & IMAGE_ORDINAL_FLAG64) {
                names.push_back("#" + std::to_string(IMAGE_ORDINAL64(entry)));
                continue;
            }
            // IMAGE_IMPORT_BY_NAME: a two-byte hint, then the name.
            names.push_back(reader.StringAt(FileOffset(image.sections, DWORD(entry)) + 2));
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
    const std::size_t nt_offset = dos_header.e_lfanew;
    const auto nt_headers = reader.At<IMAGE_NT_HEADERS64>(nt_offset);
    if (nt_headers.Signature != IMAGE_NT_SIGNATURE ||
        nt_headers.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        throw std::runtime_error("no 64-bit PE header");
    }
    Image image;
    image.file_header = nt_headers.FileHeader;
    image.optional_header = nt_headers.OptionalHeader;
    std::size_t section_offset = nt_offset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                 image.file_header.SizeOfOptionalHeader;
    for (WORD i = 0; i < image.file_header.NumberOfSections; ++i) {
        const auto header = reader.At<IMAGE_SECTION_HEADER>(section_offset);
        section_offset += sizeof(IMAGE_SECTION_HEADER);
        const char* name = reinterpret_cast<const char*>(header.Name);
        image.sections.push_back({std::string(name, strnlen(name, IMAGE_SIZEOF_SHORT_NAME)), header,
                                  reader.Slice(header.PointerToRawData, header.SizeOfRawData)});
    }
    image.imports = ReadImports(reader, image);
    return image;
}

} // namespace pe
