// The interface of SubKelmira.dll: the one header that the program and the library share.
//
// Conventions of every export:
//  - FnGetOpenFileName, FnAnalBitmap and FnAnalIcon return 1 for success and 0 for failure and
//    always leave exactly one zero-terminated text in the message buffer, from its first
//    character; after a success that text is "正常です。".
//  - The message buffer holds kMessageCapacity characters, the terminator included; the library
//    never writes past them and cuts a longer text to its first kMessageCapacity - 1 characters,
//    never between the two halves of a surrogate pair.
//  - An analysis function changes the report string only when it returns 1; the string's storage
//    is grown inside the library and released by the caller, so both sides must share one C++
//    runtime and one heap.
//  - No exception leaves an export.
#pragma once

#include <windows.h>

#include <string>

namespace kelmira {
// Characters in the message buffer of every export, the terminator included.
constexpr int kMessageCapacity = 256;

// Characters that the open-file dialog is told the file name buffer holds (MAX_PATH).
constexpr int kDialogPathCapacity = 260;

// FnAnalBitmap and FnAnalIcon: the one shape of both analysis functions.
using AnalysisFunction = int (*)(const wchar_t* path, std::wstring& report, wchar_t* message);
} // namespace kelmira

extern "C" {

// Shows the open-file dialog owned by `owner`; writes the chosen path (or, when the user
// dismissed the dialog, an empty text) into `path`, which holds at least kDialogPathCapacity
// characters. Returns 0 only when the dialog cannot be shown.
int FnGetOpenFileName(HWND owner, wchar_t* path, wchar_t* message);

// Replaces `report` with the bitmap report of the .bmp file at `path`.
int FnAnalBitmap(const wchar_t* path, std::wstring& report, wchar_t* message);

// Replaces `report` with the icon report of the .ico file at `path`.
int FnAnalIcon(const wchar_t* path, std::wstring& report, wchar_t* message);

// Beeps and shows `text` in the status bar; returns the status bar's answer.
int FnMessageOut(HWND status_bar, const wchar_t* text);

} // extern "C"
