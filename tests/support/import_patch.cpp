#include "import_patch.h"

#include "pe_image.h"

namespace support {
namespace {

// The import address table slot through which `module` calls `function`, or nullptr.
ULONG_PTR* FindImportSlot(HMODULE module, const char* function) {
    for (const pe::ImportedDll& dll : pe::ReadModule(module).imports) {
        for (const pe::ImportedFunction& imported : dll.functions) {
            if (imported.name == function) {
                return reinterpret_cast<ULONG_PTR*>(reinterpret_cast<BYTE*>(module) +
                                                    imported.slot);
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

ImportPatch::ImportPatch(HMODULE module, const char* function, ULONG_PTR replacement)
    : slot_(FindImportSlot(module, function)) {
    Apply(replacement);
}

ImportPatch::ImportPatch(HMODULE module, DWORD slot, ULONG_PTR replacement)
    : slot_(reinterpret_cast<ULONG_PTR*>(reinterpret_cast<BYTE*>(module) + slot)) {
    Apply(replacement);
}

void ImportPatch::Apply(ULONG_PTR replacement) {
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

} // namespace support
