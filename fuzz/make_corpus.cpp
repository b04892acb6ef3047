// Writes the seed inputs of each fuzz target into files: <folder>/seeds/<target>/<name>, and
// inputs larger than the targets' fuzzing length into <folder>/large/<target>/<name>, which the
// run executes once each instead of mutating.
#include "seeds.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using fuzzing::Seed;

void WriteSeeds(const std::filesystem::path& folder, const char* target,
                const std::vector<Seed>& seeds, std::size_t max_length) {
    for (const char* kind : {"seeds", "large"}) {
        std::filesystem::remove_all(folder / kind / target);
        std::filesystem::create_directories(folder / kind / target);
    }
    for (const Seed& seed : seeds) {
        const char* kind = seed.bytes.size() > max_length ? "large" : "seeds";
        std::ofstream file(folder / kind / target / seed.name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(seed.bytes.data()),
                   static_cast<std::streamsize>(seed.bytes.size()));
        if (!file) {
            std::fprintf(stderr, "cannot write the seed %s of %s\n", seed.name.c_str(), target);
            std::exit(1);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus <folder> <max-length>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::size_t max_length = std::strtoul(argv[2], nullptr, 10);
    WriteSeeds(folder, "bitmap_report", fuzzing::BitmapSeeds(), max_length);
    WriteSeeds(folder, "icon_report", fuzzing::IconSeeds(), max_length);
    WriteSeeds(folder, "line_format", fuzzing::LineFormatSeeds(), max_length);
    return 0;
}
