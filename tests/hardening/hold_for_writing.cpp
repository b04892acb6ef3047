// Helper process of the hardening tests: holds the file named by its one argument open for
// writing, says "held" on its standard output once it does, and lets the file go when its
// standard input ends. Writes nothing into the file.
#include "platform/unique_handle.h"

#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return 2;
    }
    const kelmira::FileHandle file(CreateFileW(argv[1], GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        return 1;
    }
    const char held[] = "held\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), held, sizeof(held) - 1, &written, nullptr);
    char byte = 0;
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read != 0) {
    }
    return 0;
}
