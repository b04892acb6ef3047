#include "stand_ins.h"

#include "machine_code.h"
#include "pe_image.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace support {
namespace {

// Room for one filter, more than either architecture's needs.
constexpr std::size_t kFilterSize = 64;

// mov eax, the calling thread's id, from the thread's own block (its ClientId.UniqueThread),
// where GetCurrentThreadId reads it too.
void LoadThreadId(Code& code) {
#if defined(_M_X64) || defined(__x86_64__)
    code.Put({0x65, 0x8B, 0x04, 0x25, 0x48, 0x00, 0x00, 0x00}); // mov eax, gs:[0x48]
#elif defined(_M_IX86) || defined(__i386__)
    code.Put({0x64, 0xA1, 0x24, 0x00, 0x00, 0x00}); // mov eax, fs:[0x24]
#else
#error "Thread filters are written for x86 and x64 only"
#endif
}

// Compares the calling thread's id with `thread` and jumps on through one of two addresses: the
// stand-in's on a match, else the real function's. The arguments, the stack and every register
// but the flags are as the caller left them.
Code Filter(ULONG_PTR base, DWORD thread, ULONG_PTR stand_in, ULONG_PTR real) {
    Code code(base);
    code.Put({0x50}); // push eax (rax on x64)
    LoadThreadId(code);
    code.Put({0x3D}); // cmp eax, thread
    code.Put(thread);
    code.Put({0x58});                                           // pop eax, which leaves the flags
    code.Put({0x75, 0x06});                                     // jne over the next jump
    const std::size_t to_stand_in = code.Through({0xFF, 0x25}); // jmp [the stand-in's address]
    const std::size_t to_real = code.Through({0xFF, 0x25});     // jmp [the real function's]
    code.Keep(to_stand_in, stand_in);
    code.Keep(to_real, real);
    return code;
}

// What `module`'s import slot at the relative virtual address `slot` holds.
ULONG_PTR SlotValue(HMODULE module, DWORD slot) {
    return *reinterpret_cast<const ULONG_PTR*>(reinterpret_cast<ULONG_PTR>(module) + slot);
}

// An address in memory that cannot run.
bool IsData(ULONG_PTR address) {
    MEMORY_BASIC_INFORMATION region = {};
    if (VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof(region)) == 0) {
        return true;
    }
    constexpr DWORD kRunnable =
        PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return (region.Protect & kRunnable) == 0;
}

} // namespace

StandIns::StandIns(HMODULE module, const std::vector<StandIn>& table, DWORD thread,
                   NotingThunks* others)
    : module_(module), thread_(thread) {
    for (const pe::ImportedDll& dll : pe::ReadModule(module).imports) {
        for (const pe::ImportedFunction& function : dll.functions) {
            imports_.push_back({dll.name, function.name, function.slot, Standing::kNone, 0});
        }
    }
    filter_room_ = table.size() + (others != nullptr ? imports_.size() : 0);
    filters_ = VirtualMemory(VirtualAlloc(nullptr, filter_room_ * kFilterSize,
                                          MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    try {
        for (std::size_t entry = 0; entry < table.size(); ++entry) {
            const StandIn& stand_in = table[entry];
            Import* import = nullptr;
            for (Import& candidate : imports_) {
                if (stand_in.slot != 0 ? candidate.slot == stand_in.slot
                                       : candidate.function == stand_in.import) {
                    import = &candidate;
                    break;
                }
            }
            if (import == nullptr || !Put(import->slot, stand_in.stand_in, stand_in.real)) {
                unpatched_.push_back(stand_in.import);
                continue;
            }
            import->standing = Standing::kEntry;
            import->entry = entry;
        }
        for (std::size_t number = 0; others != nullptr && number < imports_.size(); ++number) {
            Import& import = imports_[number];
            if (import.standing != Standing::kNone) {
                continue;
            }
            const ULONG_PTR function = SlotValue(module, import.slot);
            if (IsData(function)) {
                import.standing = Standing::kData;
                continue;
            }
            const ULONG_PTR thunk = others->Add(static_cast<std::uint32_t>(number), function);
            if (thunk != 0 && Put(import.slot, thunk, nullptr)) {
                import.standing = Standing::kNoted;
            }
        }
    } catch (...) {
        PutBack();
        throw;
    }
}

StandIns::~StandIns() {
    PutBack();
}

// The filter and the real slot are whole before the import slot leads to them.
bool StandIns::Put(DWORD slot, ULONG_PTR stand_in, void* real) {
    const std::size_t used = patches_.size();
    if (!filters_.IsValid() || used == filter_room_) {
        return false;
    }
    const ULONG_PTR filter = reinterpret_cast<ULONG_PTR>(filters_.Get()) + used * kFilterSize;
    const ULONG_PTR original = SlotValue(module_, slot);
    if (!Filter(filter, thread_, stand_in, original).CopyInPlace(kFilterSize)) {
        return false;
    }
    if (real != nullptr) {
        std::memcpy(real, &original, sizeof(original));
    }
    patches_.push_back(std::make_unique<ImportPatch>(module_, slot, filter));
    return true;
}

// Last entry first: where two entries stood in at one slot, what the later one found there is
// the earlier one's filter.
void StandIns::PutBack() {
    while (!patches_.empty()) {
        patches_.pop_back();
    }
}

} // namespace support
