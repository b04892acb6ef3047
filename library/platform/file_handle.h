/*
 * Closes a file handle once, by keeping it in a single owner that can be moved but not copied.
 */
#pragma once

#include <windows.h>

#include <utility>

namespace kelmira {

// Owns a handle from CreateFileW, whose invalid value is INVALID_HANDLE_VALUE. Move-only.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(FileHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    // The swap hands this object's former handle to `other`, so it is closed when `other` is
    // destroyed, not at the assignment; self-assignment changes nothing.
    FileHandle& operator=(FileHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (IsValid()) {
            CloseHandle(handle_);
        }
    }

    bool IsValid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

} // namespace kelmira
