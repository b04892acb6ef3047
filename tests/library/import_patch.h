// Stands in for one function that a loaded module imports, for as long as the patch lives: the
// module's import address table slot for the function is pointed at a replacement, and back at
// the original when the patch goes.
#pragma once

#include <windows.h>

namespace fixtures {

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

  private:
    ULONG_PTR* slot_ = nullptr;
    ULONG_PTR original_ = 0;
};

} // namespace fixtures
