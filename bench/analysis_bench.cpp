// Times FnAnalBitmap against a plain whole-file read of the same file, and FnAnalIcon on the
// largest directory an icon can have, beside the core's icon builder alone on the same bytes.
// Prints figures; judges nothing.
#include "SubKelmira.h"
#include "fixture_bytes.h"
#include "platform/unique_handle.h"
#include "report/icon_report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::PutU16;
using fixtures::PutU32;

Bytes Bitmap(std::size_t size) {
    Bytes bytes(size, 0x5A);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutU32(bytes, 2, static_cast<std::uint32_t>(size));
    PutU32(bytes, 10, 54);
    PutU32(bytes, 14, 40);
    PutU32(bytes, 18, 1024);
    PutU32(bytes, 22, static_cast<std::uint32_t>((size - 54) / 3072));
    PutU16(bytes, 26, 1);
    PutU16(bytes, 28, 24);
    return bytes;
}

// Every entry points at the one information header behind the directory.
Bytes Icon(std::size_t entries) {
    const std::size_t header_offset = 6 + 16 * entries;
    Bytes bytes(header_offset + 40, 0);
    PutU16(bytes, 2, 1);
    PutU16(bytes, 4, static_cast<std::uint16_t>(entries));
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = 6 + 16 * i;
        bytes[entry] = 255;
        bytes[entry + 1] = 255;
        PutU16(bytes, entry + 4, 1);
        PutU16(bytes, entry + 6, 32);
        PutU32(bytes, entry + 12, static_cast<std::uint32_t>(header_offset));
    }
    PutU32(bytes, header_offset, 40);
    return bytes;
}

std::wstring WriteFile(const std::wstring& path, const Bytes& bytes) {
    const kelmira::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return path;
}

double Seconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency;
}

// The floor for any whole-file analysis: open, measure, one read into a fresh block.
void PlainRead(const std::wstring& path) {
    const kelmira::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const DWORD size = GetFileSize(file.Get(), nullptr);
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size]);
    DWORD read = 0;
    ReadFile(file.Get(), block.get(), size, &read, nullptr);
}

// The fastest of `runs` runs, in seconds: the least disturbed by the rest of the machine.
template <class Work> double Fastest(int runs, Work work) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const double start = Seconds();
        work();
        best = std::min(best, Seconds() - start);
    }
    return best;
}

} // namespace

int main() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring folder = temp;
    wchar_t message[kelmira::kMessageCapacity];

    std::printf("%-28s %12s %12s %8s\n", "FnAnalBitmap", "read (ms)", "analyse (ms)", "ratio");
    const struct {
        const char* name;
        std::size_t size;
        int runs;
    } sizes[] = {{"1 KiB", 1 << 10, 2000}, {"1 MiB", 1 << 20, 200}, {"100 MiB", 100u << 20, 15}};
    for (const auto& size : sizes) {
        const std::wstring path = WriteFile(folder + L"kelmira-bench.bmp", Bitmap(size.size));
        std::wstring report;
        if (FnAnalBitmap(path.c_str(), report, message) != 1) {
            std::printf("analysis failed\n");
            return 1;
        }
        const double read = Fastest(size.runs, [&] { PlainRead(path); });
        const double analyse =
            Fastest(size.runs, [&] { FnAnalBitmap(path.c_str(), report, message); });
        std::printf("%-28s %12.3f %12.3f %8.3f\n", size.name, read * 1e3, analyse * 1e3,
                    analyse / read);
        DeleteFileW(path.c_str());
    }

    // Time per entry stays flat from a quarter of the largest directory to all of it.
    std::printf("\n%-28s %12s %12s %12s %14s\n", "FnAnalIcon", "time (ms)", "us/entry",
                "build (ms)", "report chars");
    for (const std::size_t entries : {16384u, 65535u}) {
        const Bytes bytes = Icon(entries);
        const std::wstring icon = WriteFile(folder + L"kelmira-bench.ico", bytes);
        std::wstring report;
        const double analyse = Fastest(5, [&] { FnAnalIcon(icon.c_str(), report, message); });
        // The builder alone: no file, no export, a report string of its own each time.
        const double build = Fastest(5, [&] {
            std::wstring built;
            kelmira::report::BuildIconReport(bytes.data(), bytes.size(), built);
        });
        char label[32];
        std::snprintf(label, std::size(label), "%zu entries", entries);
        std::printf("%-28s %12.1f %12.3f %12.1f %14zu\n", label, analyse * 1e3,
                    analyse * 1e6 / static_cast<double>(entries), build * 1e3, report.size());
        DeleteFileW(icon.c_str());
    }
    return 0;
}
