// The system's own text for an error code, in the user's default language.
#pragma once

#include <windows.h>

namespace kelmira {

// Characters of the reason buffer that holds one system text, the terminator included.
constexpr int kReasonCapacity = 256;

// Copies the system's text for `code` into `reason`, cut to fit; an empty text when the system
// has none.
void CopySystemText(DWORD code, wchar_t (&reason)[kReasonCapacity]);

// Writes the system's text for `code` into the message buffer as the whole message.
void WriteSystemText(wchar_t* message, DWORD code);

} // namespace kelmira
