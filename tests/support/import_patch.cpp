/*
 * Redirects a module's calls to an imported function by overwriting the address they go through.
 * The constructors find the slot, save its content and write the replacement; the destructor
 * writes the saved address back. Patches on one slot must therefore go in reverse order, since a
 * later one saves the earlier one's replacement.
 */
#include "import_patch.h"

#include "pe_image.h"

namespace support {
namespace {

ULONG_PTR* SlotAt(HMODULE module, DWORD slot) {
    // A module handle is the address the module is loaded at, so adding the relative address gives
    // the slot.
    return reinterpret_cast<ULONG_PTR*>(reinterpret_cast<BYTE*>(module) + slot);
}

// The address table may lie in read-only pages once the module is bound.
void WriteSlot(ULONG_PTR* slot, ULONG_PTR value) {
    DWORD protection = 0;
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection);
    *slot = value;
    // Puts the page's earlier protection back.
    VirtualProtect(slot, sizeof(*slot), protection, &protection);
}

} // namespace

DWORD FindImportSlot(HMODULE module, const char* function) {
    for (const pe::ImportedDll& dll : pe::ReadModule(module).imports) {
        for (const pe::ImportedFunction& imported : dll.functions) {
            if (imported.name == function) {
                return imported.slot;
            }
        }
    }
    return 0;
}

ImportPatch::ImportPatch(HMODULE module, const char* function, ULONG_PTR replacement) {
    const DWORD slot = FindImportSlot(module, function);
    // Without a slot the pointer stays null, and the destructor then writes nothing.
    if (slot != 0) {
        slot_ = SlotAt(module, slot);
        Apply(replacement);
    }
}

ImportPatch::ImportPatch(HMODULE module, DWORD slot, ULONG_PTR replacement)
    : slot_(SlotAt(module, slot)) {
    Apply(replacement);
}

void ImportPatch::Apply(ULONG_PTR replacement) {
    original_ = *slot_;
    WriteSlot(slot_, replacement);
}

ImportPatch::~ImportPatch() {
    if (slot_ != nullptr) {
        WriteSlot(slot_, original_);
    }
}

} // namespace support
