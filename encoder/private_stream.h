// The memory stream an encoding is written into before the caller sees any of it.
#pragma once

#include "raii.h"

namespace quenby::encoder {

using BlockAllocator = HGLOBAL(WINAPI*)(UINT flags, SIZE_T bytes);

// A stream over a growable block of global memory that it owns; E_OUTOFMEMORY when the
// block cannot be had.
HRESULT CreatePrivateStream(BlockAllocator allocate, IStream** out);

// Appends the whole of a memory stream made above to another stream at its position.
HRESULT AppendPrivateStream(IStream* from, IStream* to);

}  // namespace quenby::encoder
