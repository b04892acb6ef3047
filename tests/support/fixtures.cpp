/*
 * Gives tests scratch folders on disk, the system's error texts and the location of the running
 * program. A temporary folder is created by its constructor, filled through its write method and
 * deleted with its contents by its destructor, so paths handed out for its files are of use only
 * while it lives. The expected open failure text is built on the system's own wording, so it
 * follows the machine's language.
 */
#include "fixtures.h"

#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <vector>

namespace fixtures {

TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    // The process id keeps test programs running side by side apart, and the serial keeps folders
    // within one process apart: kelmira-1234-1, then kelmira-1234-2.
    static unsigned serial = 0;
    path_ = std::wstring(temp) + L"kelmira-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++serial);
    CreateDirectoryW(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() {
    // SHFileOperation wants a list that ends in two zero characters.
    std::wstring from = path_;
    // This adds one of the two zeros; c_str() supplies the other.
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

std::wstring TempFolder::Write(const std::wstring& name, const Bytes& bytes) const {
    const std::wstring path = path_ + L"\\" + name;
    const kelmira::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file.IsValid()) << "cannot create the fixture file";
    DWORD written = 0;
    WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return path;
}

std::wstring SystemText(DWORD code) {
    kelmira::LocalText text;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_FROM_SYSTEM,
                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<wchar_t*>(text.Put()), 0, nullptr);
    return text.IsValid() ? text.Get() : L"";
}

std::wstring CannotOpenMessage(const std::wstring& path, DWORD code) {
    return path + L"の読み込みハンドルを作成することができません\n理由：" + SystemText(code);
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring FolderOfThisProgram() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        // A path that does not fit is cut and the buffer's size returned, so only a smaller length
        // means the whole path; otherwise the buffer doubles, from 260 to 520 and so on.
        if (length < path.size()) {
            std::wstring folder(path.data(), length);
            return folder.substr(0, folder.find_last_of(L"\\/") + 1);
        }
        path.resize(path.size() * 2);
    }
}

} // namespace fixtures
