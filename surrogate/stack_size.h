// The bytes each method of an interface occupies on the caller's stack, from the type
// library's vtable view: what the gate must remove whatever the encoder could describe.
#pragma once

#include "type_info.h"

#include <cstdint>
#include <vector>

namespace quenby::surrogate {

// The default table's slots: every interface whose methods fit has a table of this size.
inline constexpr int kVtableSlots = 32;
// The most slots a wider interface's table has; an interface beyond it is refused.
inline constexpr int kMaxVtableSlots = 1024;

struct SlotSizes {
    // Interface pointer and arguments, one entry per slot of the surrogate's table; 0 for a
    // slot no method of the interface fills.
    std::vector<long> bytes = std::vector<long>(kVtableSlots);
    // The vtable slots the interface has, IUnknown's included.
    int slotCount = 0;

    // The slots of the surrogate's table: the default table's, or the interface's own when
    // it has more.
    int TableSlots() const { return static_cast<int>(bytes.size()); }
    // What the call gate removes for a call through the slot: never less than the interface
    // pointer, also for a slot the interface does not fill.
    std::uint32_t GateBytes(std::uint32_t slot) const;
};

using quenby::VtableTypeInfo;

// Sizes of every slot; E_NOINTERFACE when a method lies beyond the last slot a surrogate's
// table can have.
HRESULT ComputeSlotSizes(ITypeInfo* vtableView, SlotSizes& out);

}  // namespace quenby::surrogate
