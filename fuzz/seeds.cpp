/*
 * Builds the starting inputs of the four fuzz targets, each as a name and the exact bytes its
 * target reads. The bitmap and icon seeds are plain file contents, made from worked examples or
 * the small builders below, and several sit at the limits where a report turns into a refusal or a
 * 32-bit size wraps. The analysis and line format seeds put those targets' own leading bytes in
 * front, so their layouts must change together with the targets' parsing.
 */
#include "seeds.h"

#include <utility>

namespace fuzzing {
namespace {

constexpr std::uint32_t kAllOnes = 0xFFFFFFFFu;

using fixtures::IconImage;
using fixtures::InfoHeader;
using fixtures::PutU16;
using fixtures::PutU32;
using fixtures::WorkedExampleBitmap;
using fixtures::WorkedExampleIcon;

// `count` must not exceed the size of `bytes`, or the end iterator would lie outside it.
Bytes Prefix(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// A bitmap file: file header, then the information header, then `trailing` zero bytes.
Bytes Bitmap(const Bytes& info_header, std::size_t trailing) {
    Bytes bytes(14, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    bytes.insert(bytes.end(), info_header.begin(), info_header.end());
    bytes.resize(bytes.size() + trailing, 0);
    // Written once the size is final: a 40-byte header and 16 trailing bytes give 14 + 40 + 16 =
    // 70.
    PutU32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
    PutU32(bytes, 10, 54);
    return bytes;
}

IconImage Image(std::uint8_t width, std::uint8_t height, Bytes data) {
    IconImage image;
    image.width = width;
    image.height = height;
    // Taken before the move below, which may leave `data` empty.
    image.bytes_in_res = static_cast<std::uint32_t>(data.size());
    image.data = std::move(data);
    return image;
}

IconImage SquareImage(std::uint8_t side) {
    // The header states twice the side as its height, as icons do to cover both the colour and the
    // mask rows. A side of 255 becomes 510, which the entry's one-byte height could not hold.
    return Image(side, side, InfoHeader(side, side * 2u, 32, 0));
}

// The first 40 bytes of a PNG stream: signature, IHDR of a 16 x 16 RGBA image, the next chunk.
Bytes PngStart() {
    // 40 bytes are just what the icon rules require at an entry's offset, so the icon counts as
    // complete although no information header is there.
    return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
            0x44, 0x52, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x06, 0x00, 0x00,
            0x00, 0x1F, 0xF3, 0xFF, 0x61, 0x00, 0x00, 0x00, 0x04, 0x67, 0x41, 0x4D};
}

// `entries` entries of 255 x 255, all sharing one information header behind the directory. From
// 10,568 entries on the size total passes 2^31 - 1 and prints negative.
Bytes IconOfLargestImages(std::size_t entries) {
    Bytes bytes(6 + 16 * entries, 0);
    PutU16(bytes, 2, 1);
    // The count field has 16 bits, so `entries` may be at most 65,535.
    PutU16(bytes, 4, static_cast<std::uint16_t>(entries));
    const std::uint32_t header_offset = static_cast<std::uint32_t>(bytes.size());
    for (std::size_t i = 0; i < entries; ++i) {
        // Each entry adds 16 + 195,075 + 8,128 = 203,219 to the size total, which is 2,147,415,179
        // with 10,567 entries and 2,147,618,398 with one more.
        bytes[6 + 16 * i] = 255;
        bytes[6 + 16 * i + 1] = 255;
        PutU32(bytes, 6 + 16 * i + 12, header_offset);
    }
    const Bytes header = InfoHeader(255, 510, 32, 0);
    bytes.insert(bytes.end(), header.begin(), header.end());
    return bytes;
}

} // namespace

std::vector<Seed> BitmapSeeds() {
    const Bytes example = WorkedExampleBitmap();

    Bytes lower_case = example;
    lower_case[0] = 'b';
    lower_case[1] = 'm';

    Bytes all_ones = example;
    // Starts behind the signature so that the input still makes a report. Width and height of
    // 0xFFFFFFFF multiply to 1 in the low 32 bits, for an image size of 3 and a file size of 57.
    for (std::size_t offset = 2; offset < 54; ++offset) {
        all_ones[offset] = 0xFF;
    }

    Bytes core_header = Bitmap(InfoHeader(2, 2, 24, 0), 16);
    // 12 is the size of the older core header. The other bytes keep the 40-byte layout, and the
    // file is still long enough for a report.
    PutU32(core_header, 14, 12);

    return {
        {"worked-example", example},
        {"empty", {}},
        {"one-byte", {'B'}},
        {"signature-only", {'B', 'M'}},
        {"lower-case-signature", lower_case},
        {"one-byte-short-of-headers", Prefix(example, 53)},
        {"headers-only", Prefix(example, 54)},
        {"top-down", Bitmap(InfoHeader(2, static_cast<std::uint32_t>(-2), 24, 16), 16)},
        {"product-wraps", Bitmap(InfoHeader(1u << 15, 1u << 15, 24, 0), 0)},
        {"largest-width", Bitmap(InfoHeader(0x7FFFFFFFu, 1, 24, 0), 0)},
        {"all-fields-all-ones", all_ones},
        {"core-header", core_header},
        {"eight-bit-4x4", Bitmap(InfoHeader(4, 4, 8, 16), 4 * 256 + 16)},
    };
}

std::vector<Seed> IconSeeds() {
    const Bytes example = WorkedExampleIcon();

    Bytes offset_at_last_header = fixtures::MakeIcon({SquareImage(2)});
    Bytes offset_one_past = offset_at_last_header;
    // The first entry's offset field is at 6 + 12 = 18. A 40-byte header that starts 39 bytes
    // before the end of the file ends one byte past it.
    PutU32(offset_one_past, 18, static_cast<std::uint32_t>(offset_one_past.size() - 39));

    Bytes all_ones = example;
    PutU32(all_ones, 14, kAllOnes); // dwBytesInRes
    PutU16(all_ones, 10, 0xFFFF);   // wPlanes
    // The offset at 18 is left alone, so the entry still points inside the file and the values get
    // printed.
    for (std::size_t offset = 22; offset < 62; ++offset) {
        all_ones[offset] = 0xFF;
    }

    Bytes directory_cut = fixtures::MakeIcon({SquareImage(2), SquareImage(4)});
    // 200 entries need 6 + 3,200 bytes, far more than the two small images provide, so the
    // directory itself is cut.
    PutU16(directory_cut, 4, 200);

    // Neither field decides the outcome, so this input still makes a report.
    Bytes cursor = example;
    PutU16(cursor, 0, 7); // idReserved
    PutU16(cursor, 2, 2); // idType

    Bytes offset_far_beyond = example;
    PutU32(offset_far_beyond, 18, kAllOnes);

    return {
        {"worked-example", example},
        {"empty", {}},
        {"one-byte-short-of-directory-header", Prefix(example, 5)},
        {"no-entries", fixtures::MakeIcon({})},
        {"entry-cut", Prefix(example, 21)},
        {"information-header-cut", Prefix(example, 61)},
        {"headers-only", Prefix(example, 62)},
        {"information-header-ends-at-end", offset_at_last_header},
        {"information-header-one-past-end", offset_one_past},
        {"directory-past-end", directory_cut},
        {"offset-far-beyond", offset_far_beyond},
        {"three-entries", fixtures::MakeIcon({SquareImage(2), SquareImage(4), SquareImage(8)})},
        {"png-stored", fixtures::MakeIcon({Image(16, 16, PngStart())})},
        {"zero-by-zero", fixtures::MakeIcon({SquareImage(0)})},
        {"largest-entry", fixtures::MakeIcon({SquareImage(255), SquareImage(15)})},
        {"all-fields-all-ones", all_ones},
        {"cursor", cursor},
        {"total-wraps", IconOfLargestImages(10600)},
        // idCount 32768 and up: past the largest signed 16-bit number.
        {"entries-32768", IconOfLargestImages(32768)},
        {"entries-65535", IconOfLargestImages(65535)},
    };
}

std::vector<Seed> AnalysisSeeds() {
    // Flags (kind, extensions, upper-case letters), path length, path characters, file bytes.
    const auto seed = [](std::uint8_t flags, const std::wstring& path, const Bytes& file) {
        Bytes bytes(3, 0);
        bytes[0] = flags;
        PutU16(bytes, 1, static_cast<std::uint16_t>(path.size()));
        for (const wchar_t c : path) {
            bytes.push_back(static_cast<std::uint8_t>(c));
            bytes.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        bytes.insert(bytes.end(), file.begin(), file.end());
        return bytes;
    };
    // These must match the flag bits the target reads. kIco without kIcon hands a .ico path to the
    // bitmap analysis, which is how the wrong-extension seed gets its refusal.
    constexpr std::uint8_t kIcon = 1, kBmp = 2, kIco = 4, kUpper = 8 | 16 | 32;
    // Behind 254 letters the first half stands at index 254, the last place the 256-character
    // buffer has before its terminator. A whole pair there must be dropped, leaving 254
    // characters; the seeds with a lone half try the same spot.
    const std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDDBC)};
    const std::wstring folder = L"C:\\画像\\";
    const Bytes no_bitmap = {'P', 'K', 3, 4};
    return {
        {"bitmap", seed(kBmp, folder + L"a", WorkedExampleBitmap())},
        {"icon-upper", seed(kIcon | kIco | kUpper, folder + L"a", WorkedExampleIcon())},
        {"wrong-extension", seed(kIco, folder + L"a", WorkedExampleBitmap())},
        {"empty-path", seed(0, L"", {})},
        {"not-bitmap", seed(kBmp, folder + L"a", no_bitmap)},
        {"icon-cut", seed(kIcon | kIco, folder + L"a", Prefix(WorkedExampleIcon(), 61))},
        // Long paths whose refusal text is cut at the buffer's last characters.
        {"long-path", seed(kBmp, std::wstring(300, L'n'), no_bitmap)},
        {"pair-at-cut", seed(kBmp, std::wstring(254, L'n') + pair, no_bitmap)},
        {"lone-high-at-cut",
         seed(kBmp, std::wstring(254, L'n') + pair.substr(0, 1) + L"x", no_bitmap)},
        {"lone-low-at-cut", seed(kBmp, std::wstring(254, L'n') + pair.substr(1), no_bitmap)},
        {"pair-at-cut-truncated", seed(kIcon | kIco, std::wstring(245, L'n') + pair, {0, 0, 1})},
    };
}

std::vector<Seed> LineFormatSeeds() {
    // Value (4 bytes), chooser (1 byte), then the text the conversion is placed into.
    const auto seed = [](std::uint32_t value, std::uint8_t chooser, const std::string& text) {
        Bytes bytes(5, 0);
        PutU32(bytes, 0, value);
        // The target takes the conversion from chooser % 4 and its position from chooser / 4,
        // limited to the text's length. 0x81 puts %ld behind 32 characters, and 4 with an empty
        // text puts %d at position 0.
        bytes[4] = chooser;
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    };
    return {
        {"negative", seed(0x80000000u, 0, "size:\r\n")},
        {"long", seed(kAllOnes, 1, "caption:\r\n")},
        {"unsigned", seed(kAllOnes, 2, "caption\r\n")},
        {"hex", seed(0x4D42, 3, "type:0x\r\n")},
        {"zero", seed(0, 4, "")},
        {"fills-the-line", seed(1234567890u, 0x81, std::string(300, 'x'))},
        {"raw-percents", seed(42, 0x40, "%%%0%l%ld%0lx%")},
    };
}

} // namespace fuzzing
