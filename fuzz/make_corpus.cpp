// Writes the seed inputs of each fuzz target into files: <folder>/seeds/<target>/<name>.
#include "seeds.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using fuzzing::Seed;

void WriteSeeds(const std::filesystem::path& folder, const char* target,
                const std::vector<Seed>& seeds) {
    const std::filesystem::path seed_folder = folder / "seeds" / target;
    // Only this target's folder is emptied, so that a seed renamed or dropped since the last run
    // does not linger, while the other targets' seeds stay.
    std::filesystem::remove_all(seed_folder);
    std::filesystem::create_directories(seed_folder);
    for (const Seed& seed : seeds) {
        // Binary mode matters on Windows, where text mode would write each 0x0A byte as 0D 0A and
        // change the input.
        std::ofstream file(seed_folder / seed.name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(seed.bytes.data()),
                   static_cast<std::streamsize>(seed.bytes.size()));
        // A failed open leaves the stream in a failed state, so this one test covers it as well as
        // a failed write.
        if (!file) {
            std::fprintf(stderr, "cannot write the seed %s of %s\n", seed.name.c_str(), target);
            std::exit(1);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    WriteSeeds(folder, "analysis", fuzzing::AnalysisSeeds());
    WriteSeeds(folder, "bitmap_report", fuzzing::BitmapSeeds());
    WriteSeeds(folder, "icon_report", fuzzing::IconSeeds());
    WriteSeeds(folder, "line_format", fuzzing::LineFormatSeeds());
    return 0;
}
