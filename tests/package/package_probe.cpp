// Starts the program from the path given, as a user who has just unpacked the release would,
// and checks that it works there: its folder holds the DLLs that it and its library import,
// directly or through each other, unless the system has them, and no other DLL; the main window
// shows, and the bitmap command shows the worked example's report. Then it ends the program;
// exits with 0 when all of this held.
//
//     package_probe.exe <full path of WndKelmira.exe>
#include "app_driver.h"
#include "fixtures.h"
#include "folder_imports.h"
#include "window_probe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "package probe: %s\n", what);
    return 1;
}

std::string Narrow(const std::wstring& ascii) {
    return std::string(ascii.begin(), ascii.end());
}

// Empty when the program's folder holds exactly the DLLs that the program needs there; else what
// differs.
std::string DllsThatDiffer(const std::wstring& program) {
    const std::size_t separator = program.find_last_of(L"\\/");
    const std::wstring folder = program.substr(0, separator + 1);
    const pe::FolderImports imports = pe::ImportsInFolder(folder, {program.substr(separator + 1)});
    std::string differences;
    for (const std::string& missing : imports.missing) {
        differences += " missing: " + missing;
    }
    for (const std::wstring& dll : pe::FilesIn(folder, L"*.dll")) {
        const std::wstring name = pe::Lower(dll);
        if (std::find(imports.beside.begin(), imports.beside.end(), name) == imports.beside.end()) {
            differences += " imported by none: " + Narrow(dll);
        }
    }
    return differences;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return Fail("usage: package_probe.exe <full path of WndKelmira.exe>");
    }
    std::string differences;
    try {
        differences = DllsThatDiffer(argv[1]);
    } catch (const std::exception& error) {
        differences = std::string(" unreadable: ") + error.what();
    }
    if (!differences.empty()) {
        std::fprintf(stderr,
                     "package probe: the program's folder does not hold the DLLs it needs:%s\n",
                     differences.c_str());
        return 1;
    }
    const fixtures::TempFolder files;
    const std::wstring bitmap = files.Write(L"example.bmp", fixtures::WorkedExampleBitmap());
    e2e::Process program = e2e::Process::StartFile(argv[1]);
    if (!program.IsValid()) {
        return Fail("cannot start the program");
    }
    // A program that cannot load a DLL it imports ends at once, without a window.
    const auto ended = [&] {
        return program.WaitForExit(std::chrono::milliseconds(0)).has_value();
    };
    e2e::WaitFor([&] { return ended() || e2e::FindMainWindow(program) != nullptr; });
    if (ended()) {
        return Fail("the program ended without showing its window (a DLL missing?)");
    }
    HWND main_window = e2e::WaitForMainWindow(program);
    if (main_window == nullptr) {
        return Fail("the main window did not show");
    }
    if (!e2e::RunFileCommand(main_window, IDM_ANALYZE_BITMAP, &bitmap)) {
        return Fail("the bitmap command showed no open-file dialog");
    }
    const std::wstring report = e2e::ControlText(GetDlgItem(main_window, IDC_EDIT));
    if (report != fixtures::Report(fixtures::WorkedExampleBitmapLines())) {
        return Fail("the report area does not hold the worked example's bitmap report");
    }
    e2e::PostCommand(main_window, IDM_EXIT);
    if (program.WaitForExit() != 0u) {
        return Fail("the program did not end with 0 on its exit command");
    }
    std::puts("package probe: the program showed its window and the bitmap report");
    return 0;
}
