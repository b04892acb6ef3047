#include <windows.h>

// The library keeps no state: nothing to set up or tear down for any reason.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
