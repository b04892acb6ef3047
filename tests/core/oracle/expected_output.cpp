/*
 * Gives the worked examples' reports as literal text, with nothing computed from file bytes.
 * Report joins such lines into one text, and SplitLines takes a report apart again, so that the
 * two undo each other for lines without a CR LF inside. The message functions put a path into an
 * outcome text.
 */
#include "expected_output.h"

#include <gtest/gtest.h>

namespace fixtures {

// Initialized at run time, so a static initializer in another source file must not call the
// functions that copy it.
const std::wstring kSeparator(36, L'*');

// The computed sizes leave out row padding: 2 x 2 x 3 = 12 and 12 + 54 = 66, although the file has
// 70 bytes.
std::vector<std::wstring> WorkedExampleBitmapLines() {
    return {
        L"ファイルヘッダーのサイズ14",
        kSeparator,
        L"ファイルタイプ:0x4d42",
        L"ファイルサイズ:70",
        L"ファイル先頭からピクセルデータまでのオフセット:54",
        kSeparator,
        L"インフォメーションのサイズ40",
        kSeparator,
        L"構造体に必要なバイト数:40",
        L"ビットマップの幅をピクセル単位で:2",
        L"ビットマップの高さをピクセル単位で:2",
        L"プレーンの数ですが１でなくてはいけません:1",
        L"ピクセルあたりのビット数:24",
        L"ビットマップの圧縮の種類を示します。０で圧縮なし:0",
        L"イメージのサイズをバイト単位:16",
        L"水平方向の解像度を 1 メートルあたりのピクセル単位で:2835",
        L"垂直方向の解像度を 1 メートルあたりのピクセル単位で:2835",
        L"ビットマップで実際に使用されるカラー インデックスの数:0",
        L"ビットマップを表示するために必要な色インデックスの数: 0",
        kSeparator,
        L"イメージのサイズ:12",
        kSeparator,
        L"ファイルのサイズ:66",
    };
}

// The header's height of 32 counts colour and mask rows together, against 16 in the directory. The
// total is 6 + 16 + 768 + 32 = 822.
std::vector<std::wstring> WorkedExampleIconLines() {
    return {
        L"ファイルヘッダーのサイズ6",
        kSeparator,
        L"予約済み(常に0):0",
        L"タイプ(アイコン(.ico)は1、カーソル(.cur)は2):1",
        L"このファイルにあるアイコンの数:1",
        kSeparator,
        L"画像の番号:1",
        L"ディレクトリのサイズ16",
        kSeparator,
        L"幅:16",
        L"高さ:16",
        L"カラーパレットの色数(カラーパレットを含まない場合は0):0",
        L"予約済み。(常に0):0",
        L"カラープレーン数:1",
        L"ピクセル毎のビット数:32",
        L"ビットマップデータのバイト数:1128",
        L"ビットマップデータまでのファイル内オフセット:22",
        kSeparator,
        L"インフォメーションのサイズ40",
        kSeparator,
        L"構造体に必要なバイト数:40",
        L"ビットマップの幅をピクセル単位で:16",
        L"ビットマップの高さをピクセル単位で:32",
        L"プレーンの数ですが１でなくてはいけません:1",
        L"ピクセルあたりのビット数:32",
        L"ビットマップの圧縮の種類を示します。０で圧縮なし:0",
        L"イメージのサイズをバイト単位:1088",
        L"水平方向の解像度を 1 メートルあたりのピクセル単位で:0",
        L"垂直方向の解像度を 1 メートルあたりのピクセル単位で:0",
        L"ビットマップで実際に使用されるカラー インデックスの数:0",
        L"ビットマップを表示するために必要な色インデックスの数: 0",
        kSeparator,
        L"ピクセルデータのサイズ:768",
        L"透過データのサイズ:32",
        kSeparator,
        L"ファイルのサイズ:822",
    };
}

std::wstring Report(const std::vector<std::wstring>& lines) {
    std::wstring report;
    for (const std::wstring& line : lines) {
        report += line + L"\r\n";
    }
    return report;
}

std::vector<std::wstring> SplitLines(const std::wstring& report) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < report.size()) {
        const std::size_t end = report.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            // The unfinished rest is still kept as a line: "a\r\nb" records a failure and gives
            // "a" and "b". An empty report gives no lines and no failure.
            ADD_FAILURE() << "the report does not end in CR LF";
            lines.push_back(report.substr(start));
            break;
        }
        lines.push_back(report.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::wstring NotBitmapMessage(const std::wstring& path) {
    return path + L"はビットマップではありません";
}

std::wstring TruncatedMessage(const std::wstring& path) {
    return L"ファイル" + path + L"のヘッダーが途中で切れています";
}

} // namespace fixtures
