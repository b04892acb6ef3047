// Test fixtures: file bytes built in code, temporary files, the system's own texts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value);

// The 70-byte 24-bit bitmap of 2 x 2 pixels of the worked example.
Bytes WorkedExampleBitmap();
// The 23 lines of its report, without line ends.
std::vector<std::wstring> WorkedExampleBitmapLines();

// A 40-byte BITMAPINFOHEADER; the fields not given are 0.
Bytes InfoHeader(std::uint32_t width, std::uint32_t height, std::uint16_t bit_count,
                 std::uint32_t size_image);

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
std::vector<std::wstring> WorkedExampleIconLines();

extern const std::wstring kSeparator; // 36 asterisks, no line end

// Joins lines, each followed by CR LF.
std::wstring Report(const std::vector<std::wstring>& lines);
// Splits a report into its lines; fails the test if it does not end in CR LF.
std::vector<std::wstring> SplitLines(const std::wstring& report);

// A folder of its own under the temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& Path() const { return path_; }
    // Writes `bytes` into the file `name` of the folder and returns its full path.
    std::wstring Write(const std::wstring& name, const Bytes& bytes) const;

  private:
    std::wstring path_;
};

// FormatMessageW's own text for `code`, as the library should quote it.
std::wstring SystemText(DWORD code);

} // namespace fixtures
