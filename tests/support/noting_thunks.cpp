#include "noting_thunks.h"

#include "machine_code.h"

namespace support {
namespace {

// Room for one thunk, more than either architecture's needs.
constexpr std::size_t kThunkSize = 160;

#if defined(_M_X64) || defined(__x86_64__)

constexpr std::uint8_t kXmmRegisters = 6;
constexpr std::uint8_t kStoreXmm = 0x7F;
constexpr std::uint8_t kLoadXmm = 0x6F;

// movdqu between xmm0 to xmm5 and [rsp + 0x20 + 16 * n], one way or the other.
void MoveXmmRegisters(Code& code, std::uint8_t direction) {
    for (std::uint8_t xmm = 0; xmm < kXmmRegisters; ++xmm) {
        code.Put({0xF3, 0x0F, direction, std::uint8_t(0x44 | xmm << 3), 0x24,
                  std::uint8_t(0x20 + 16 * xmm)});
    }
}

// The argument registers (rcx, rdx, r8, r9, xmm0 to xmm5, which vectorcall passes in too) and
// rax are kept across the note. Five pushes leave the stack as aligned as at the caller's call;
// below the saved xmm registers lies the note's shadow space.
Code Thunk(ULONG_PTR base, CallNote note, std::uint32_t number, ULONG_PTR function) {
    constexpr std::uint32_t kFrame = 0x20 + kXmmRegisters * 16;
    Code code(base);
    code.Put({0x50, 0x51, 0x52, 0x41, 0x50, 0x41, 0x51}); // push rax, rcx, rdx, r8, r9
    code.Put({0x48, 0x81, 0xEC});                         // sub rsp, kFrame
    code.Put(kFrame);
    MoveXmmRegisters(code, kStoreXmm);
    code.Put({0xB9}); // mov ecx, number
    code.Put(number);
    const std::size_t call = code.Through({0xFF, 0x15}); // call [the note's address]
    MoveXmmRegisters(code, kLoadXmm);
    code.Put({0x48, 0x81, 0xC4}); // add rsp, kFrame
    code.Put(kFrame);
    code.Put({0x41, 0x59, 0x41, 0x58, 0x5A, 0x59, 0x58}); // pop r9, r8, rdx, rcx, rax
    const std::size_t jump = code.Through({0xFF, 0x25});  // jmp [the function's address]
    code.Keep(call, reinterpret_cast<ULONG_PTR>(note));
    code.Keep(jump, function);
    return code;
}

#elif defined(_M_IX86) || defined(__i386__)

// Arguments come on the stack; eax, ecx and edx, which thiscall and fastcall pass arguments in,
// are kept across the note, a stdcall function that takes the number off the stack itself. The
// padding gives the note the stack alignment that the function itself would have had.
Code Thunk(ULONG_PTR base, CallNote note, std::uint32_t number, ULONG_PTR function) {
    Code code(base);
    code.Put({0x50, 0x51, 0x52}); // push eax, ecx, edx
    code.Put({0x83, 0xEC, 0x0C}); // sub esp, 12
    code.Put({0x68});             // push number
    code.Put(number);
    const std::size_t call = code.Through({0xFF, 0x15}); // call [the note's address]
    code.Put({0x83, 0xC4, 0x0C});                        // add esp, 12
    code.Put({0x5A, 0x59, 0x58});                        // pop edx, ecx, eax
    const std::size_t jump = code.Through({0xFF, 0x25}); // jmp [the function's address]
    code.Keep(call, reinterpret_cast<ULONG_PTR>(note));
    code.Keep(jump, function);
    return code;
}

#else
#error "Noting thunks are written for x86 and x64 only"
#endif

} // namespace

NotingThunks::NotingThunks(CallNote note, std::size_t capacity)
    : note_(note), capacity_(capacity),
      code_(VirtualAlloc(nullptr, capacity * kThunkSize, MEM_RESERVE | MEM_COMMIT,
                         PAGE_EXECUTE_READWRITE)) {}

ULONG_PTR NotingThunks::Add(std::uint32_t number, ULONG_PTR function) {
    if (!code_.IsValid() || used_ == capacity_) {
        return 0;
    }
    const auto place = reinterpret_cast<ULONG_PTR>(code_.Get()) + used_ * kThunkSize;
    if (!Thunk(place, note_, number, function).CopyInPlace(kThunkSize)) {
        return 0;
    }
    ++used_;
    return place;
}

} // namespace support
