// Seed inputs of the fuzz targets, built in code: the worked examples and the edge cases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

using Bytes = std::vector<std::uint8_t>;

struct Seed {
    std::string name;
    Bytes bytes;
};

// The 70-byte 24-bit bitmap of 2 x 2 pixels.
Bytes WorkedExampleBitmap();
// The 1150-byte icon of one 16 x 16 image at 32 bits.
Bytes WorkedExampleIcon();

std::vector<Seed> BitmapSeeds();
std::vector<Seed> IconSeeds();
// Format strings of the line formatter's target, in its input layout.
std::vector<Seed> LineFormatSeeds();

} // namespace fuzzing
