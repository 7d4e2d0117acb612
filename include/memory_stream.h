// Streams over global memory, made and read whole here for every deliverable.
#pragma once

#include "com_owners.h"
#include "errors.h"

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace quenby {

using BlockAllocator = HGLOBAL(WINAPI*)(UINT flags, SIZE_T bytes);

// A stream over a growable block of global memory that it frees with itself; E_OUTOFMEMORY
// when the block cannot be had. The allocator lets a test refuse the block.
inline HRESULT CreateMemoryStream(IStream** out, BlockAllocator allocate = &GlobalAlloc) {
    if (!out) return E_POINTER;
    *out = nullptr;
    HGLOBAL block = allocate(GMEM_MOVEABLE, 0);
    if (!block) return E_OUTOFMEMORY;
    const HRESULT hr = CreateStreamOnHGlobal(block, TRUE, out);
    if (FAILED(hr)) GlobalFree(block);
    return hr;
}
inline ComPtr<IStream> NewMemoryStream() {
    ComPtr<IStream> stream;
    Check(CreateMemoryStream(stream.Put()));
    return stream;
}

// The whole of a stream made above, whatever its seek position, which it leaves alone.
inline std::vector<std::uint8_t> MemoryStreamBytes(IStream* stream) {
    if (!stream) throw HResultError(E_POINTER);
    STATSTG stat = {};
    Check(stream->Stat(&stat, STATFLAG_NONAME));
    if (stat.cbSize.HighPart != 0) throw HResultError(E_OUTOFMEMORY);
    std::vector<std::uint8_t> bytes(stat.cbSize.LowPart);
    if (bytes.empty()) return bytes;
    HGLOBAL block = nullptr;
    Check(GetHGlobalFromStream(stream, &block));
    const void* data = GlobalLock(block);
    if (!data) throw HResultError(E_OUTOFMEMORY);
    std::memcpy(bytes.data(), data, bytes.size());
    GlobalUnlock(block);
    return bytes;
}

}  // namespace quenby
