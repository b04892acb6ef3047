// The one move-only owner of every platform handle and allocation, and the owners that the
// library itself uses. An owner's traits name what it holds (Value), the value that means
// "nothing held" (Invalid: the platform's calls disagree, CreateFileW answers
// INVALID_HANDLE_VALUE where most others answer nullptr) and how a value is given back
// (Release). Most owners need no more than that: NullHandle and InvalidValueHandle state one in
// a line from its release function. Traits may carry the state that a release needs, such as the
// process that memory lives in. Owners of other handles build on the same template where they
// are needed.
#pragma once

#include <windows.h>

#include <utility>

namespace kelmira {

template <typename Traits> class UniqueHandle {
  public:
    using Value = typename Traits::Value;

    UniqueHandle() = default;
    explicit UniqueHandle(Value value, Traits traits = Traits())
        : value_(value), traits_(std::move(traits)) {}
    UniqueHandle(UniqueHandle&& other) noexcept
        : value_(std::exchange(other.value_, Traits::Invalid())),
          traits_(std::move(other.traits_)) {}
    // Releases what this owner held at once, then takes over the other's value.
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            value_ = std::exchange(other.value_, Traits::Invalid());
            traits_ = std::move(other.traits_);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    bool IsValid() const { return value_ != Traits::Invalid(); }
    Value Get() const { return value_; }
    // Releases what is held, if anything. Only the release function runs: the thread's last
    // error is what that function left.
    void Reset() {
        if (IsValid()) {
            traits_.Release(std::exchange(value_, Traits::Invalid()));
        }
    }
    // The place for a call that hands a value out through a pointer; what was held is released.
    Value* Put() {
        Reset();
        return &value_;
    }
    // Gives up ownership without releasing: the caller now answers for the value.
    [[nodiscard]] Value Take() { return std::exchange(value_, Traits::Invalid()); }

  private:
    Value value_ = Traits::Invalid();
    Traits traits_;
};

// Traits of a value of type T that is nothing when null, given back by ReleaseFunction. The
// function is a template argument with its own type, so its calling convention (WINAPI on
// 32-bit x86) comes with it.
template <typename T, auto ReleaseFunction> struct NullInvalidTraits {
    using Value = T;
    static Value Invalid() { return nullptr; }
    static void Release(Value value) { ReleaseFunction(value); }
};

// Traits of a handle that is nothing when INVALID_HANDLE_VALUE, given back by ReleaseFunction.
template <auto ReleaseFunction> struct InvalidValueTraits {
    using Value = HANDLE;
    static Value Invalid() { return INVALID_HANDLE_VALUE; }
    static void Release(Value handle) { ReleaseFunction(handle); }
};

template <typename T, auto ReleaseFunction>
using NullHandle = UniqueHandle<NullInvalidTraits<T, ReleaseFunction>>;
template <auto ReleaseFunction>
using InvalidValueHandle = UniqueHandle<InvalidValueTraits<ReleaseFunction>>;

// A handle from CreateFileW.
using FileHandle = InvalidValueHandle<CloseHandle>;
// A text that the system allocated for the caller, such as FormatMessageW's.
using LocalText = NullHandle<wchar_t*, LocalFree>;

} // namespace kelmira
