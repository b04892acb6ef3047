// Any bytes through the icon report builder: refused exactly when the directory or an image's
// information header runs past the end, and otherwise 7 + 29 x idCount lines that print the
// directory's and the headers' values under the checks' own captions.
//
// Mutated bytes alone would rarely hold a complete directory of many entries, so half the
// mutations lay one out: any idCount from 0 to 65,535, every entry's information header inside
// the file or, on purpose, one of them just past its end or near 2^32.
#include "report_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kLargeInput = 1 << 16;

using Random = std::minstd_rand;

std::uint32_t Below(Random& random, std::uint32_t bound) {
    return static_cast<std::uint32_t>(random() % bound);
}

void PutU32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Mostly small directories, which run in milliseconds; now and then any count, or one at the
// edges of 8-bit, signed 16-bit and unsigned 16-bit numbers, whose report of up to 1.9 million
// lines takes seconds.
std::uint32_t ChooseCount(Random& random) {
    static const std::uint32_t kEdges[] = {0, 1, 255, 256, 32767, 32768, 65534, 65535};
    const std::uint32_t pick = Below(random, 256);
    if (pick == 0) {
        return kEdges[Below(random, std::size(kEdges))];
    }
    if (pick == 1) {
        return Below(random, 65536);
    }
    if (pick < 64) {
        return Below(random, 4096);
    }
    return Below(random, 64);
}

// An offset for an information header in a file of `size` bytes, whose last possible header
// starts at size - 40: inside, at the very end, or on purpose just past it or near 2^32.
std::uint32_t ChooseOffset(Random& random, std::size_t size, bool inside) {
    const std::uint32_t last = static_cast<std::uint32_t>(size - kInfoHeaderSize);
    if (inside) {
        return Below(random, 2) == 0 ? last : Below(random, last + 1);
    }
    switch (Below(random, 3)) {
    case 0:
        return last + 1 + Below(random, 4);
    case 1:
        return 0xFFFFFFFFu - Below(random, 64); // the header's end wraps past 2^32
    default:
        return 0u - static_cast<std::uint32_t>(kInfoHeaderSize) + Below(random, 40);
    }
}

// Lays out a complete directory in `data`, keeping what bytes it already holds.
std::size_t LayOutDirectory(std::uint8_t* data, std::size_t size, std::size_t max_size,
                            Random& random) {
    const std::size_t fixed = kDirectoryHeaderSize + kInfoHeaderSize;
    if (max_size < fixed) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    const std::size_t count =
        std::min<std::size_t>(ChooseCount(random), (max_size - fixed) / kEntrySize);
    const std::size_t directory_end = kDirectoryHeaderSize + kEntrySize * count;
    const std::size_t new_size =
        std::min(max_size, directory_end + kInfoHeaderSize + Below(random, 512));
    for (std::size_t i = size; i < new_size; ++i) {
        data[i] = static_cast<std::uint8_t>(random());
    }
    data[4] = static_cast<std::uint8_t>(count);
    data[5] = static_cast<std::uint8_t>(count >> 8);

    // All entries inside, or all but one, which lies outside; offsets shared or each its own.
    const bool one_outside = Below(random, 4) == 0;
    const std::size_t outside = count == 0 ? 0 : Below(random, static_cast<std::uint32_t>(count));
    const bool shared = Below(random, 2) == 0;
    const std::uint32_t shared_offset = ChooseOffset(random, new_size, true);
    for (std::size_t index = 0; index < count; ++index) {
        std::uint32_t offset = shared ? shared_offset : ChooseOffset(random, new_size, true);
        if (one_outside && index == outside) {
            offset = ChooseOffset(random, new_size, false);
        }
        PutU32(data + kDirectoryHeaderSize + kEntrySize * index + 12, offset);
    }
    return new_size;
}

// Reports made, by idCount: up to 255, up to 32,767, from 32,768 on. Printed when the run ends,
// so that a run shows that it reached every class.
std::size_t reports_by_count[3] = {};

void PrintReportsByCount() {
    std::fprintf(stderr,
                 "icon reports made by idCount: 0-255: %zu, 256-32767: %zu, 32768-65535: %zu\n",
                 reports_by_count[0], reports_by_count[1], reports_by_count[2]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(PrintReportsByCount);
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
    Random random(seed);
    // A large input mutated byte by byte stays large and takes seconds a run; it mostly serves
    // as material for a directory of a newly chosen, usually small, count.
    const bool lay_out = size > kLargeInput ? Below(random, 16) != 0 : Below(random, 2) == 0;
    if (!lay_out) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    return LayOutDirectory(data, size, max_size, random);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t count) {
    if (fuzzing::CheckReport(fuzzing::kIconRules, bytes, count)) {
        const std::uint32_t entries = fuzzing::Field(bytes, 4, 2);
        ++reports_by_count[entries < 256 ? 0 : entries < 32768 ? 1 : 2];
    }
    return 0;
}
