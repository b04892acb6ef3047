// Calls through this program's imports, in a file of their own: within one function the
// compiler may load an import's address once and keep it, which would hide a patch of the slot
// from the calls after it.
#include <windows.h>

DWORD TickCountThroughTheImport() {
    return GetTickCount();
}

// The attributes, and in `error` the last-error code as the call left it.
DWORD AttributesThroughTheImport(const wchar_t* path, DWORD* error) {
    const DWORD attributes = GetFileAttributesW(path);
    *error = GetLastError();
    return attributes;
}
