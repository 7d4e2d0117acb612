// The call of one COM method through its object's vtable with 32-bit stdcall.
#pragma once

#include <cstdint>
#include <vector>

namespace quenby::extension {

// slots[0] is the interface pointer, the rest the arguments in declaration order, each one
// 4-byte slot. The stack pointer is restored after the call, whatever the callee removed.
std::int32_t CallVtableSlot(std::uint32_t vtableSlot, const std::vector<std::uint32_t>& slots);

}  // namespace quenby::extension
