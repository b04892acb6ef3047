// A patch that stands in for one function that a module loaded in the test's own process
// imports: for as long as the patch lives, the module's import address table slot for that
// function points at a replacement; it points back at the original when the patch goes.
#pragma once

#include <windows.h>

namespace support {

// The relative virtual address of `module`'s import address table slot for `function`, whichever
// DLL it is imported from (the first, where several are); 0 when the module imports no function
// of that name by name.
DWORD FindImportSlot(HMODULE module, const char* function);

class ImportPatch {
  public:
    // Patches `module`'s import of `function`, whichever DLL it is imported from, to call the
    // function at `replacement`.
    ImportPatch(HMODULE module, const char* function, ULONG_PTR replacement);
    // Patches the slot at the relative virtual address `slot` of `module`'s import address
    // table, as pe::ReadModule names it.
    ImportPatch(HMODULE module, DWORD slot, ULONG_PTR replacement);
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;
    ~ImportPatch();

    // False when the module imports no function of that name by name.
    bool IsApplied() const { return slot_ != nullptr; }
    // The address that the slot held before the patch: the function that the module calls
    // without it. 0 when the patch is not applied.
    ULONG_PTR Original() const { return original_; }

  private:
    void Apply(ULONG_PTR replacement);

    ULONG_PTR* slot_ = nullptr;
    ULONG_PTR original_ = 0;
};

} // namespace support
