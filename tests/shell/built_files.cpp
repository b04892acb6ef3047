#include "built_files.h"

#include "fixtures.h"

#include <stdexcept>

namespace built {

namespace {

// The variable's value; empty when it is not set.
std::wstring Environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

} // namespace

std::wstring Folder() {
    std::wstring folder = Environment(L"KELMIRA_IMAGE_FOLDER");
    if (folder.empty()) {
        return fixtures::FolderOfThisProgram();
    }
    if (folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder;
}

std::wstring PathOf(const std::wstring& name) {
    return Folder() + name;
}

WORD ExpectedMachine() {
    const std::wstring machine = Environment(L"KELMIRA_IMAGE_MACHINE");
    if (machine.empty()) {
#ifdef _WIN64
        return IMAGE_FILE_MACHINE_AMD64;
#else
        return IMAGE_FILE_MACHINE_I386;
#endif
    }
    if (machine == L"x64") {
        return IMAGE_FILE_MACHINE_AMD64;
    }
    if (machine == L"x86") {
        return IMAGE_FILE_MACHINE_I386;
    }
    throw std::runtime_error("KELMIRA_IMAGE_MACHINE is neither x86 nor x64");
}

} // namespace built
