// Machine code that the tests write at run time (noting_thunks.h, stand_ins.h): put together byte
// by byte for the place it is to run at, then copied there.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace support {

class Code {
  public:
    explicit Code(ULONG_PTR base) : base_(base) {}

    void Put(std::initializer_list<std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    template <typename Number> void Put(Number value) {
        std::uint8_t bytes[sizeof(Number)];
        std::memcpy(bytes, &value, sizeof(Number));
        bytes_.insert(bytes_.end(), bytes, bytes + sizeof(Number));
    }
    template <typename Number> void PutAt(std::size_t offset, Number value) {
        std::memcpy(bytes_.data() + offset, &value, sizeof(Number));
    }
    void AlignTo(std::size_t alignment) {
        while (bytes_.size() % alignment != 0) {
            Put({0xCC});
        }
    }
    std::size_t Here() const { return bytes_.size(); }

    // A call (FF 15) or a jump (FF 25) through an address that the code keeps in a cell of its
    // own, after its instructions; returns where its operand lies, for Keep to aim.
    std::size_t Through(std::initializer_list<std::uint8_t> opcode) {
        Put(opcode);
        const std::size_t operand = Here();
        Put(std::uint32_t{0});
        return operand;
    }
    // Keeps `address` in a cell after the code and aims the call or jump whose operand lies at
    // `operand` through it: x64 names the cell from the next instruction, x86 by its address.
    void Keep(std::size_t operand, ULONG_PTR address) {
        AlignTo(sizeof(address));
        const std::size_t cell = Here();
        Put(address);
#if defined(_M_X64) || defined(__x86_64__)
        PutAt(operand, static_cast<std::int32_t>(cell - (operand + 4)));
#else
        PutAt(operand, static_cast<std::uint32_t>(base_ + cell));
#endif
    }

    // Copies the code to its place, which has room for `room` bytes; false when it does not fit.
    bool CopyInPlace(std::size_t room) const {
        if (bytes_.size() > room) {
            return false;
        }
        std::memcpy(reinterpret_cast<void*>(base_), bytes_.data(), bytes_.size());
        FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(base_), bytes_.size());
        return true;
    }

  private:
    ULONG_PTR base_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace support
