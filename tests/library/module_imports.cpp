#include "module_imports.h"

#include <cstdint>
#include <cstring>

namespace fixtures {
namespace {

// The module's import descriptors, one for each DLL it names; a descriptor of zeros ends them.
const IMAGE_IMPORT_DESCRIPTOR* ImportDescriptors(HMODULE module) {
    auto* base = reinterpret_cast<const std::uint8_t*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    return reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
}

// The import address table slot through which `module` calls `function`, or nullptr. The
// lookup table beside each DLL's address table still names the functions after binding.
ULONG_PTR* FindImportSlot(HMODULE module, const char* function) {
    auto* base = reinterpret_cast<std::uint8_t*>(module);
    for (auto* dll = ImportDescriptors(module); dll->Name != 0; ++dll) {
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            auto* by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0) {
                return reinterpret_cast<ULONG_PTR*>(&addresses->u1.Function);
            }
        }
    }
    return nullptr;
}

// The address table may lie in read-only pages once the module is bound.
void WriteSlot(ULONG_PTR* slot, ULONG_PTR value) {
    DWORD protection = 0;
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection);
    *slot = value;
    VirtualProtect(slot, sizeof(*slot), protection, &protection);
}

} // namespace

bool ImportsFrom(HMODULE module, const char* dll) {
    auto* base = reinterpret_cast<const char*>(module);
    for (auto* entry = ImportDescriptors(module); entry->Name != 0; ++entry) {
        if (lstrcmpiA(base + entry->Name, dll) == 0) {
            return true;
        }
    }
    return false;
}

ImportPatch::ImportPatch(HMODULE module, const char* function, ULONG_PTR replacement)
    : slot_(FindImportSlot(module, function)) {
    if (slot_ == nullptr) {
        return;
    }
    original_ = *slot_;
    WriteSlot(slot_, replacement);
}

ImportPatch::~ImportPatch() {
    if (slot_ != nullptr) {
        WriteSlot(slot_, original_);
    }
}

} // namespace fixtures
