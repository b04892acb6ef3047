// File bytes built in code, little-endian as both formats store them. Needs no platform: the
// native core tests, the Windows tests, the fuzz targets and the benchmark share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

inline void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    PutU16(bytes, offset, static_cast<std::uint16_t>(value));
    PutU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// A 40-byte BITMAPINFOHEADER; the fields not given are 0.
Bytes InfoHeader(std::uint32_t width, std::uint32_t height, std::uint16_t bit_count,
                 std::uint32_t size_image);

// The 70-byte 24-bit bitmap of 2 x 2 pixels of the worked example.
Bytes WorkedExampleBitmap();

struct IconImage {
    std::uint8_t width = 16, height = 16, color_count = 0, reserved = 0;
    std::uint16_t planes = 1, bit_count = 32;
    std::uint32_t bytes_in_res = 0;
    Bytes data; // stored at the entry's offset: an information header and whatever follows
};

// An icon file: directory header, one entry per image, then each image's data in turn.
Bytes MakeIcon(const std::vector<IconImage>& images, std::uint16_t type = 1,
               std::uint16_t reserved = 0);

// The 1150-byte icon of one 16 x 16 image at 32 bits of the worked example.
Bytes WorkedExampleIcon();

} // namespace fixtures
