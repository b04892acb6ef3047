// The one way to stand in for the functions that a module imports: a table of the import's name,
// the stand-in to call instead and the real slot, the place where the stand-in finds the real
// function's address to call it through. While the table lives, each entry's import address
// table slot leads to its stand-in (ImportPatch); when it goes, the slots are put back last entry
// first, so that a slot that two entries stood in at holds its original again. Where the module
// is to be watched whole, every other function that it imports gets a noting thunk
// (noting_thunks.h), and what it imports as data is left alone.
//
// A stand-in sees the calls of one thread only. What goes into the slot is a filter of a few
// machine instructions: it sends that thread's calls on to the stand-in and every other thread's
// straight to the function that the slot held, unseen. A stand-in's own work, such as writing
// its log, must leave the thread's last-error code as the real call left it, for the caller to
// read: LastErrorKept keeps it across that work.
//
// Putting a table in place and back reads the module's headers, asks for memory and changes or
// queries page protections, and calls nothing that loads a module or waits for another thread:
// it may run in DllMain, while the loader holds its lock.
#pragma once

#include "handles.h"
#include "import_patch.h"
#include "noting_thunks.h"

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace support {

// Keeps the calling thread's last-error code across a stand-in's own work.
class LastErrorKept {
  public:
    LastErrorKept() : code_(GetLastError()) {}
    ~LastErrorKept() { SetLastError(code_); }
    LastErrorKept(const LastErrorKept&) = delete;
    LastErrorKept& operator=(const LastErrorKept&) = delete;

  private:
    DWORD code_;
};

// One entry of a table.
struct StandIn {
    // A stand-in of the imported function's own type, and its real slot, of that type too: an
    // entry whose two differ does not compile.
    template <typename Function>
    StandIn(const char* name, Function function, Function& real_function)
        : import(name), stand_in(reinterpret_cast<ULONG_PTR>(function)), real(&real_function) {
        static_assert(sizeof(Function) == sizeof(ULONG_PTR), "the slot holds the address itself");
    }
    // A stand-in that goes on to the real function by itself, such as a noting thunk, at the
    // slot with the relative virtual address `at` (as pe::ImportedFunction names it).
    StandIn(const char* name, DWORD at, ULONG_PTR function)
        : import(name), slot(at), stand_in(function) {}

    const char* import;
    // 0: the module's first import of that name, from whichever DLL.
    DWORD slot = 0;
    ULONG_PTR stand_in;
    // Where the address that the slot held goes; nullptr for a stand-in that needs none.
    void* real = nullptr;
};

class StandIns {
  public:
    // Puts each entry's stand-in into its slot of `module`'s import address table, in the
    // table's order, and what the slot held into the entry's real slot. The stand-ins see the
    // calls of `thread`. With `others`, every other function that the module imports goes
    // through a thunk of `others` that notes its call, numbered by its place in Imports().
    StandIns(HMODULE module, const std::vector<StandIn>& table, DWORD thread = GetCurrentThreadId(),
             NotingThunks* others = nullptr);
    ~StandIns();
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

    // How an import is stood in for.
    enum class Standing {
        // Not at all: no entry names it, or no room was left for its thunk.
        kNone,
        // By the table's entry `entry`.
        kEntry,
        // By a noting thunk.
        kNoted,
        // Not at all, since its slot holds the address of data (a variable that a DLL exports),
        // which is never called.
        kData,
    };
    struct Import {
        std::string dll;
        // The name, or "#" and the ordinal.
        std::string function;
        DWORD slot;
        Standing standing;
        std::size_t entry;
    };
    // The module's imports in the order of its import table.
    const std::vector<Import>& Imports() const { return imports_; }

    // The entries whose stand-in is not in place, since the module imports no function of that
    // name (or has no import at that slot), or no memory could be had for the filters; their
    // real slots are left as they were.
    const std::vector<std::string>& Unpatched() const { return unpatched_; }

  private:
    bool Put(DWORD slot, ULONG_PTR stand_in, void* real);
    void PutBack();

    HMODULE module_;
    DWORD thread_;
    std::vector<Import> imports_;
    std::size_t filter_room_ = 0;
    VirtualMemory filters_;
    std::vector<std::unique_ptr<ImportPatch>> patches_;
    std::vector<std::string> unpatched_;
};

} // namespace support
