/*
 * Opens a file, checks its size, allocates a block and fills it with one read; a step that fails
 * writes its own message and returns false. Local owners release the handle and the block on early
 * returns. `contents` is assigned only after the read succeeded, so a failed load leaves it
 * untouched.
 */
#include "platform/whole_file_loader.h"

#include "platform/system_text.h"
#include "platform/unique_handle.h"
#include "text/message_capacity.h"
#include "text/message_writer.h"
#include "text/library_texts.h"

#include <new>

namespace kelmira {
namespace {

// The path, a fixed text and the system's text for `code`.
void WriteFailure(wchar_t* message, const wchar_t* path, const wchar_t* what, DWORD code) {
    wchar_t reason[kReasonCapacity];
    CopySystemText(code, reason);
    MessageWriter(message, buffer_sizes::kMessageCapacity).Append(path).Append(what).Append(reason);
}

} // namespace

bool LoadWholeFile(const wchar_t* path, FileContents& contents, wchar_t* message) {
    SetLastError(0);
    FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        // GetLastError runs as an argument, before WriteFailure makes system calls that could
        // replace the code.
        WriteFailure(message, path, library_texts::kCannotOpenAfterPath, GetLastError());
        return false;
    }

    SetLastError(0);
    DWORD high = 0;
    const DWORD low = GetFileSize(file.Get(), &high);
    // A low part of all ones is also a real size; only an error code tells a failed query.
    if (low == INVALID_FILE_SIZE) {
        const DWORD code = GetLastError();
        if (code != NO_ERROR) {
            WriteSystemText(message, code);
            return false;
        }
    }
    // `high` counts units of 4 GiB, so anything but zero exceeds the 32-bit length that ReadFile
    // takes.
    if (high != 0) {
        MessageWriter(message, buffer_sizes::kMessageCapacity)
            .Append(library_texts::kTooLargeBeforePath)
            .Append(path)
            .Append(library_texts::kTooLargeAfterPath);
        return false;
    }

    // The nothrow form turns lack of memory into a null pointer and a message instead of an
    // exception. A size of 0 still yields a non-null pointer, so an empty file loads with count 0.
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[low]);
    if (!bytes) {
        WriteFailure(message, path, library_texts::kCannotReadAfterPath, ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    SetLastError(0);
    DWORD read = 0;
    if (!ReadFile(file.Get(), bytes.get(), low, &read, nullptr)) {
        WriteFailure(message, path, library_texts::kCannotReadAfterPath, GetLastError());
        return false;
    }
    contents.bytes = std::move(bytes);
    contents.count = read;
    WriteMessage(message, library_texts::kSuccess);
    return true;
}

} // namespace kelmira
