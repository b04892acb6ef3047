/*
 * Works out from a file's bytes the whole text that a bitmap or icon report should have, and
 * describes the first difference between two report texts. Numbers are read and multiplied as
 * unsigned 64-bit values and cut to 32 bits only when Decimal prints them. Both report functions
 * append their lines in order to a ReportText of their own and share one caption table for the
 * information header. The input must hold every field that they read, including the headers that
 * icon entries point to.
 */
#include "report_oracle.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace fixtures {
namespace {

constexpr std::uint64_t k2To32 = std::uint64_t{1} << 32;

// The unsigned number that the `width` bytes at `offset` hold, least significant byte first.
std::uint64_t Stored(const Bytes& bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // Each byte is widened to 64 bits before the shift, so a high fourth byte cannot reach a
        // sign bit. The bytes 42 4D give 0x42 | 0x4D00 = 0x4D42.
        value |= std::uint64_t{bytes.at(offset + i)} << (8 * i);
    }
    return value;
}

// What "%d" prints for a number taken modulo 2^32: its 32 bits as a signed number.
std::wstring Decimal(std::uint64_t value) {
    const std::int64_t low = static_cast<std::int64_t>(value % k2To32);
    // From 2^31 up the number wraps to negative: 0xFFFFFFFF gives 4294967295 - 4294967296 = -1,
    // while 0x7FFFFFFF stays 2147483647.
    return std::to_wstring(low < (std::int64_t{1} << 31) ? low : low - std::int64_t{k2To32});
}

std::wstring LowerHex(std::uint64_t value) {
    std::wstring digits;
    // The test comes after the first digit so that 0 prints as "0" and not as nothing. 0x4D42
    // yields 2, 4, d, 4, each put in front, hence "4d42".
    do {
        digits.insert(digits.begin(), L"0123456789abcdef"[value % 16]);
        value /= 16;
    } while (value != 0);
    return digits;
}

class ReportText {
  public:
    void Separator() { text_ += L"************************************\r\n"; }
    void Line(const wchar_t* caption, const std::wstring& value) {
        text_ += caption;
        text_ += value;
        text_ += L"\r\n";
    }
    // Moves the text out, so it must be the last call on the object.
    std::wstring Take() { return std::move(text_); }

  private:
    std::wstring text_;
};

struct Field {
    const wchar_t* caption;
    std::size_t offset; // from the start of its structure
    std::size_t width;  // in bytes
};

// BITMAPINFOHEADER, in its own order.
constexpr Field kInfoHeaderFields[] = {
    {L"構造体に必要なバイト数:", 0, 4},
    {L"ビットマップの幅をピクセル単位で:", 4, 4},
    {L"ビットマップの高さをピクセル単位で:", 8, 4},
    {L"プレーンの数ですが１でなくてはいけません:", 12, 2},
    {L"ピクセルあたりのビット数:", 14, 2},
    {L"ビットマップの圧縮の種類を示します。０で圧縮なし:", 16, 4},
    {L"イメージのサイズをバイト単位:", 20, 4},
    {L"水平方向の解像度を 1 メートルあたりのピクセル単位で:", 24, 4},
    {L"垂直方向の解像度を 1 メートルあたりのピクセル単位で:", 28, 4},
    {L"ビットマップで実際に使用されるカラー インデックスの数:", 32, 4},
    {L"ビットマップを表示するために必要な色インデックスの数: ", 36, 4},
};

// ICONDIRENTRY, in its own order.
constexpr Field kEntryFields[] = {
    {L"幅:", 0, 1},
    {L"高さ:", 1, 1},
    {L"カラーパレットの色数(カラーパレットを含まない場合は0):", 2, 1},
    {L"予約済み。(常に0):", 3, 1},
    {L"カラープレーン数:", 4, 2},
    {L"ピクセル毎のビット数:", 6, 2},
    {L"ビットマップデータのバイト数:", 8, 4},
    {L"ビットマップデータまでのファイル内オフセット:", 12, 4},
};

template <std::size_t Count>
void FieldLines(ReportText& text, const Field (&fields)[Count], const Bytes& bytes,
                std::size_t start) {
    for (const Field& field : fields) {
        text.Line(field.caption, Decimal(Stored(bytes, start + field.offset, field.width)));
    }
}

// The line of `text` that holds the character at `at`, without its line end.
std::wstring LineAround(const std::wstring& text, std::size_t at) {
    // At 0 there is nothing to search, and at - 1 would wrap round to the whole text. Starting one
    // before `at` keeps a line feed at `at` with the line it ends.
    const std::size_t previous_end = at == 0 ? std::wstring::npos : text.rfind(L'\n', at - 1);
    const std::size_t start = previous_end == std::wstring::npos ? 0 : previous_end + 1;
    // On a last line without an end the count is still larger than what remains, so substr takes
    // the rest.
    return text.substr(start, text.find_first_of(L"\r\n", start) - start);
}

// Line ends among the first `length` characters of `text`.
std::size_t LineEnds(const std::wstring& text, std::size_t length) {
    return static_cast<std::size_t>(
        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), L'\n'));
}

} // namespace

std::wstring ExpectedBitmapReport(const Bytes& bytes) {
    // The product may pass 2^64, but that wrap leaves its low 32 bits right, and only those are
    // printed. A 2 by 2 bitmap gives 12 here and 12 + 54 = 66 in the last line.
    const std::uint64_t image_size = Stored(bytes, 18, 4) * Stored(bytes, 22, 4) * 3;
    ReportText text;
    text.Line(L"ファイルヘッダーのサイズ", L"14");
    text.Separator();
    text.Line(L"ファイルタイプ:0x", LowerHex(Stored(bytes, 0, 2)));
    text.Line(L"ファイルサイズ:", Decimal(Stored(bytes, 2, 4)));
    text.Line(L"ファイル先頭からピクセルデータまでのオフセット:", Decimal(Stored(bytes, 10, 4)));
    text.Separator();
    text.Line(L"インフォメーションのサイズ", L"40");
    text.Separator();
    FieldLines(text, kInfoHeaderFields, bytes, 14);
    text.Separator();
    text.Line(L"イメージのサイズ:", Decimal(image_size));
    text.Separator();
    text.Line(L"ファイルのサイズ:", Decimal(image_size + 54));
    return text.Take();
}

std::wstring ExpectedIconReport(const Bytes& bytes) {
    const std::uint64_t images = Stored(bytes, 4, 2);
    ReportText text;
    text.Line(L"ファイルヘッダーのサイズ", L"6");
    text.Separator();
    text.Line(L"予約済み(常に0):", Decimal(Stored(bytes, 0, 2)));
    text.Line(L"タイプ(アイコン(.ico)は1、カーソル(.cur)は2):", Decimal(Stored(bytes, 2, 2)));
    text.Line(L"このファイルにあるアイコンの数:", Decimal(images));
    // Starts with the 6 bytes of the file header, which is also the printed total when there are
    // no images.
    std::uint64_t total = 6;
    for (std::uint64_t number = 1; number <= images; ++number) {
        // Entries are 16 bytes apart after the file header: the first at 6, the second at 22.
        const std::size_t entry = static_cast<std::size_t>(6 + 16 * (number - 1));
        const std::uint64_t pixels = Stored(bytes, entry, 1) * Stored(bytes, entry + 1, 1);
        // Adds the entry, three bytes per pixel and one bit per pixel, rounded down to bytes. A 16
        // by 16 image adds 16 + 768 + 32 = 816, so a single one makes 822.
        total += 16 + pixels * 3 + pixels / 8;

        text.Separator();
        text.Line(L"画像の番号:", Decimal(number));
        text.Line(L"ディレクトリのサイズ", L"16");
        text.Separator();
        FieldLines(text, kEntryFields, bytes, entry);
        text.Separator();
        text.Line(L"インフォメーションのサイズ", L"40");
        text.Separator();
        // The information header is found through the entry's own offset field, counted from the
        // start of the file, so images may lie in another order than their entries.
        FieldLines(text, kInfoHeaderFields, bytes,
                   static_cast<std::size_t>(Stored(bytes, entry + 12, 4)));
        text.Separator();
        text.Line(L"ピクセルデータのサイズ:", Decimal(pixels * 3));
        text.Line(L"透過データのサイズ:", Decimal(pixels / 8));
    }
    text.Separator();
    text.Line(L"ファイルのサイズ:", Decimal(total));
    return text.Take();
}

::testing::AssertionResult SameReport(const std::wstring& actual, const std::wstring& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    // This form of mismatch takes no end for its second range, so the first is cut to the common
    // length. When one text is the start of the other, `at` is that length.
    const std::size_t shorter = std::min(actual.size(), expected.size());
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(shorter),
                      expected.begin())
            .first -
        actual.begin());
    // Both texts agree before `at`, so the line number holds for either of them.
    return ::testing::AssertionFailure()
           << "line " << LineEnds(expected, at) + 1 << " differs\n  expected: \""
           << LineAround(expected, at) << "\"\n  actual:   \"" << LineAround(actual, at) << "\"\n("
           << LineEnds(actual, actual.size()) << " line ends where "
           << LineEnds(expected, expected.size()) << " were expected)";
}

} // namespace fixtures
