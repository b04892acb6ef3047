// Stand-ins of any type, for functions whose calls a test counts but does not read: each is a
// few machine instructions that tell a note function which function is called and then jump on
// to that function, with the argument registers and the stack as the caller left them, so that
// the function runs as if called directly and returns to the caller itself. For x86 and x64.
#pragma once

#include "handles.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace support {

// Told of each call before the function runs, with the number that its thunk was made with. It
// runs on the caller's thread in the middle of the caller's work: it must leave the last-error
// code as it found it, and call nothing that a thunk stands in for.
using CallNote = void(WINAPI*)(std::uint32_t number);

class NotingThunks {
  public:
    // Room for `capacity` thunks that tell `note`; none when the memory cannot be had.
    NotingThunks(CallNote note, std::size_t capacity);

    // The address of a new thunk that notes `number` and goes on to `function`; 0 when there is
    // no room left.
    ULONG_PTR Add(std::uint32_t number, ULONG_PTR function);

  private:
    CallNote note_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    VirtualMemory code_;
};

} // namespace support
