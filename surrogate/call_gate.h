// The machine-code side of interception: thunks for vtable slots 3 to 31 (the default
// table), for slots 32 to 1023 (the tables of wider interfaces), and the gate that hands each
// call to InterceptedCallHandler and cleans the caller's stack.
#pragma once

#include <cstdint>

namespace quenby::surrogate {

constexpr int kFirstThunkSlot = 3;
constexpr int kLastThunkSlot = 31;
constexpr int kThunkCount = kLastThunkSlot - kFirstThunkSlot + 1;
// The slots a wider interface's table may have, IUnknown's included.
constexpr int kMostSlots = 1024;
constexpr int kWideThunkCount = kMostSlots - kLastThunkSlot - 1;

// The caller's frame as the gate lays it out, lowest address first.
struct CallView {
    int32_t result;          // HRESULT the caller receives
    uint32_t stackSize;      // bytes the call occupies, interface pointer included
    uint32_t savedFrame;     // caller's frame pointer
    uint32_t slotOffset;     // 4 times the vtable slot
    uint32_t returnAddress;  // caller's return address
    void* self;              // the interface pointer
    uint32_t arguments[1];   // first argument first, as stdcall leaves them
};

}  // namespace quenby::surrogate

extern "C" {
// Entry n - 3 is the thunk of vtable slot n.
extern void* const g_methodThunks[quenby::surrogate::kThunkCount];
// Entry n - 32 is the thunk of vtable slot n.
extern void* const g_wideMethodThunks[quenby::surrogate::kWideThunkCount];
// Called by the gate with the call view; writes its result and stack-size cells.
void InterceptedCallHandler(quenby::surrogate::CallView* view);
}
