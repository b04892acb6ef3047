/*
 * Supplies what the tests compare against and the files they analyse. Expected reports are kept as
 * lists of lines, which `Report` joins into the exact text and `SplitLines` takes apart again.
 * `TempFolder` owns a directory for its lifetime, and the paths that `Write` returns are good only
 * while it lives. The message builders put a path, and where needed the system's own text from
 * `SystemText`, into the wording expected from the library, so those checks hold in any system
 * language.
 */
#include "fixtures.h"

#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <vector>

namespace fixtures {

// Built at run time during static initialisation, in no fixed order relative to other source
// files, so initialisers elsewhere must not use it. The line lists read it only when they are
// called.
const std::wstring kSeparator(36, L'*');

// The header's image size is 16 because each row of 2 pixels takes 6 bytes, padded to 8, and 54 +
// 16 gives the 70 in the file header. The closing lines are expected without padding: 2 * 2 * 3 =
// 12 and 54 + 12 = 66.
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

// The data starts at 6 + 16 = 22. Its 1128 bytes are the 40-byte header plus 1088: 16 * 16 * 4 =
// 1024 for colour and 16 mask rows of 4 bytes. The height of 32 counts the colour and mask rows
// together. The last line expects 22 + 768 + 32 = 822.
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

// The last line gets its CR LF too, and an empty list gives an empty report.
std::wstring Report(const std::vector<std::wstring>& lines) {
    std::wstring report;
    for (const std::wstring& line : lines) {
        report += line + L"\r\n";
    }
    return report;
}

// An empty report gives no lines, and "a\r\n" gives just "a", since the loop stops at the end
// without adding an empty last line.
std::vector<std::wstring> SplitLines(const std::wstring& report) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < report.size()) {
        const std::size_t end = report.find(L"\r\n", start);
        // The unfinished tail is still returned, so the caller's own comparison can show it beside
        // this failure.
        if (end == std::wstring::npos) {
            ADD_FAILURE() << "the report does not end in CR LF";
            lines.push_back(report.substr(start));
            break;
        }
        lines.push_back(report.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    static unsigned serial = 0;
    // The process id keeps parallel test runs apart and the serial keeps folders of one run apart.
    // GetTempPathW's result already ends in a backslash.
    path_ = std::wstring(temp) + L"kelmira-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++serial);
    CreateDirectoryW(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() {
    // SHFileOperation wants a list that ends in two zero characters.
    std::wstring from = path_;
    // This adds one zero and c_str() supplies the second.
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

std::wstring TempFolder::Write(const std::wstring& name, const Bytes& bytes) const {
    const std::wstring path = path_ + L"\\" + name;
    // CREATE_ALWAYS empties an existing file, so a test can write the same name again and again
    // with no bytes left over from a longer version.
    const kelmira::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file.IsValid()) << "cannot create the fixture file";
    DWORD written = 0;
    WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return path;
}

std::wstring SystemText(DWORD code) {
    kelmira::LocalText text;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
    // argument, hence the cast. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
    // arguments are passed for them.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_FROM_SYSTEM,
                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<wchar_t*>(text.Put()), 0, nullptr);
    // A code without a system text gives an empty string.
    return text.IsValid() ? text.Get() : L"";
}

std::wstring CannotOpenMessage(const std::wstring& path, DWORD code) {
    return path + L"の読み込みハンドルを作成することができません\n理由：" + SystemText(code);
}

std::wstring NotBitmapMessage(const std::wstring& path) {
    return path + L"はビットマップではありません";
}

std::wstring TruncatedMessage(const std::wstring& path) {
    return L"ファイル" + path + L"のヘッダーが途中で切れています";
}

std::wstring FolderOfThisProgram() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        // A path that does not fit is cut and the buffer's size is returned, so only a smaller
        // length means a complete path. Otherwise the buffer doubles, from 260 to 520 and so on.
        if (length < path.size()) {
            std::wstring folder(path.data(), length);
            // The + 1 keeps the separator. Without any separator, npos + 1 wraps to 0 and the
            // folder is empty.
            return folder.substr(0, folder.find_last_of(L"\\/") + 1);
        }
        path.resize(path.size() * 2);
    }
}

} // namespace fixtures
