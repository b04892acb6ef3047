// The imports of a module loaded in the test's own process: the DLLs it names, and a patch that
// stands in for one function it imports.
#pragma once

#include <windows.h>

namespace fixtures {

// True when `module` imports from the DLL named `dll`, in any case.
bool ImportsFrom(HMODULE module, const char* dll);

// For as long as the patch lives, the module's import address table slot for one function
// points at a replacement; it points back at the original when the patch goes.

class ImportPatch {
  public:
    // Patches `module`'s import of `function`, whichever DLL it is imported from, to call the
    // function at `replacement`.
    ImportPatch(HMODULE module, const char* function, ULONG_PTR replacement);
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;
    ~ImportPatch();

    // False when the module imports no function of that name by name.
    bool IsApplied() const { return slot_ != nullptr; }
    // The address that the slot held before the patch: the function that the module calls
    // without it. 0 when the patch is not applied.
    ULONG_PTR Original() const { return original_; }

  private:
    ULONG_PTR* slot_ = nullptr;
    ULONG_PTR original_ = 0;
};

} // namespace fixtures
