// Move-only owners of kernel handles. The platform's calls disagree on what "no handle" is:
// CreateFileW returns INVALID_HANDLE_VALUE, most others nullptr; each owner's type knows which.
#pragma once

#include <windows.h>

#include <utility>

namespace kelmira {

template <typename Traits> class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, Traits::Invalid())) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        swap(other);
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() {
        if (IsValid()) {
            CloseHandle(handle_);
        }
    }

    bool IsValid() const { return handle_ != Traits::Invalid(); }
    HANDLE Get() const { return handle_; }
    void swap(UniqueHandle& other) noexcept { std::swap(handle_, other.handle_); }
    // Closes the handle held, if any.
    void Reset() { UniqueHandle().swap(*this); }
    // The place for a call that hands a handle out through a pointer; what was held is closed.
    HANDLE* Put() {
        Reset();
        return &handle_;
    }

  private:
    HANDLE handle_ = Traits::Invalid();
};

struct FileHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
};

struct KernelHandleTraits {
    static HANDLE Invalid() { return nullptr; }
};

// A handle from CreateFileW.
using FileHandle = UniqueHandle<FileHandleTraits>;
// A process, thread, job or event handle.
using KernelHandle = UniqueHandle<KernelHandleTraits>;

} // namespace kelmira
