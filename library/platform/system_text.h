// The system's own text for an error code, in the user's default language.
#pragma once

#include <windows.h>

namespace kelmira {

// Characters of the reason buffer that holds one system text, the terminator included.
constexpr int kReasonCapacity = 256;

// A text that FormatMessageW allocated; released with LocalFree. Move-only.
class LocalText {
  public:
    LocalText() = default;
    explicit LocalText(wchar_t* text) : text_(text) {}
    LocalText(LocalText&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
    LocalText& operator=(LocalText&& other) noexcept;
    LocalText(const LocalText&) = delete;
    LocalText& operator=(const LocalText&) = delete;
    ~LocalText();

    // The text, or an empty one when the system has none.
    const wchar_t* Get() const { return text_ != nullptr ? text_ : L""; }

  private:
    wchar_t* text_ = nullptr;
};

LocalText FetchSystemText(DWORD code);

// Copies the system's text for `code` into `reason` (kReasonCapacity characters), cut to fit.
void CopySystemText(DWORD code, wchar_t (&reason)[kReasonCapacity]);

} // namespace kelmira
