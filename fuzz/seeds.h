// Seed inputs of the fuzz targets, built in code: the worked examples and the edge cases.
#pragma once

#include "fixture_bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

using fixtures::Bytes;

struct Seed {
    std::string name;
    Bytes bytes;
};

using fixtures::WorkedExampleBitmap;
using fixtures::WorkedExampleIcon;

std::vector<Seed> BitmapSeeds();
std::vector<Seed> IconSeeds();
// Paths and file bytes of the analysis target, in its input layout.
std::vector<Seed> AnalysisSeeds();
// Format strings of the line formatter's target, in its input layout.
std::vector<Seed> LineFormatSeeds();

} // namespace fuzzing
