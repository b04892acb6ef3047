// A call through this program's import of GetTickCount, in a file of its own: within one
// function the compiler may load an import's address once and keep it, which would hide a patch
// of the slot from the calls after it.
#include <windows.h>

DWORD TickCountThroughTheImport() {
    return GetTickCount();
}
