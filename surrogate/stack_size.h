// The bytes each method of an interface occupies on the caller's stack, from the type
// library's vtable view: what the gate must remove whatever the encoder could describe.
#pragma once

#include "type_info.h"

#include <array>
#include <cstdint>

namespace quenby::surrogate {

inline constexpr int kVtableSlots = 32;

struct SlotSizes {
    // Interface pointer and arguments; 0 for a slot no method of the interface fills.
    std::array<long, kVtableSlots> bytes{};
    // The vtable slots the interface has, IUnknown's included.
    int slotCount = 0;

    // What the call gate removes for a call through the slot: never less than the interface
    // pointer, also for a slot the interface does not fill.
    std::uint32_t GateBytes(std::uint32_t slot) const;
};

using quenby::VtableTypeInfo;

// Sizes of every slot; E_NOINTERFACE when a method lies beyond the last slot a surrogate has.
HRESULT ComputeSlotSizes(ITypeInfo* vtableView, SlotSizes& out);

}  // namespace quenby::surrogate
