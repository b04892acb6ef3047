/*
 * Builds small bitmap and icon files byte by byte. InfoHeader makes the 40 bytes that both worked
 * examples embed, and MakeIcon lays out the directory first and appends each image's data behind
 * it.
 */
#include "fixture_bytes.h"

#include <algorithm>

namespace fixtures {

Bytes InfoHeader(std::uint32_t width, std::uint32_t height, std::uint16_t bit_count,
                 std::uint32_t size_image) {
    Bytes header(40, 0);
    PutU32(header, 0, 40);
    PutU32(header, 4, width);
    PutU32(header, 8, height);
    PutU16(header, 12, 1);
    PutU16(header, 14, bit_count);
    PutU32(header, 20, size_image);
    return header;
}

Bytes WorkedExampleBitmap() {
    Bytes bytes(70, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutU32(bytes, 2, 70);
    PutU32(bytes, 10, 54);
    const Bytes info = InfoHeader(2, 2, 24, 16);
    // The copy overwrites bytes 14 to 53, so the two resolutions at 14 + 24 and 14 + 28 must be
    // written after it.
    std::copy(info.begin(), info.end(), bytes.begin() + 14);
    PutU32(bytes, 38, 2835);
    PutU32(bytes, 42, 2835);
    return bytes;
}

Bytes MakeIcon(const std::vector<IconImage>& images, std::uint16_t type, std::uint16_t reserved) {
    const std::size_t directory_size = 6 + 16 * images.size();
    Bytes bytes(directory_size, 0);
    PutU16(bytes, 0, reserved);
    PutU16(bytes, 2, type);
    PutU16(bytes, 4, static_cast<std::uint16_t>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const IconImage& image = images[i];
        const std::size_t entry = 6 + 16 * i;
        bytes[entry + 0] = image.width;
        bytes[entry + 1] = image.height;
        bytes[entry + 2] = image.color_count;
        bytes[entry + 3] = image.reserved;
        PutU16(bytes, entry + 4, image.planes);
        PutU16(bytes, entry + 6, image.bit_count);
        // Written as given, not taken from data.size(), so a test can make the two disagree.
        PutU32(bytes, entry + 8, image.bytes_in_res);
        // The current size is where this image's data will land, so it must be read before the
        // insert; a single image starts at 6 + 16 = 22.
        PutU32(bytes, entry + 12, static_cast<std::uint32_t>(bytes.size()));
        bytes.insert(bytes.end(), image.data.begin(), image.data.end());
    }
    return bytes;
}

Bytes WorkedExampleIcon() {
    IconImage image;
    image.bytes_in_res = 1128;
    image.data = InfoHeader(16, 32, 32, 1088);
    // The resize keeps the header and fills only the 1088 new bytes, which makes 1128 and, with
    // the 22 before them, 1150.
    image.data.resize(40 + 1024 + 64, 0x5A);
    return MakeIcon({image});
}

} // namespace fixtures
