/*
 * Creates a growable memory stream and copies its whole content to another stream.
 * AppendPrivateStream reads the memory block directly, so its source must be a stream made on
 * global memory.
 */
#include "private_stream.h"

namespace quenby::encoder {

HRESULT CreatePrivateStream(BlockAllocator allocate, IStream** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    HGLOBAL block = allocate(GMEM_MOVEABLE, 0);
    if (!block) return E_OUTOFMEMORY;
    HRESULT hr = CreateStreamOnHGlobal(block, TRUE, out);
    // The stream owns the block only once it exists, so a failed creation frees it here.
    if (FAILED(hr)) GlobalFree(block);
    return hr;
}

HRESULT AppendPrivateStream(IStream* from, IStream* to) {
    if (!from || !to) return E_POINTER;
    STATSTG stat = {};
    HRESULT hr = from->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    // An empty block may have no address to lock, so this case is settled first.
    if (stat.cbSize.QuadPart == 0) return S_OK;
    if (stat.cbSize.QuadPart > MAXDWORD) return E_OUTOFMEMORY;
    HGLOBAL block = nullptr;
    hr = GetHGlobalFromStream(from, &block);
    if (FAILED(hr)) return hr;
    const void* bytes = GlobalLock(block);
    if (!bytes) return E_OUTOFMEMORY;
    hr = to->Write(bytes, static_cast<ULONG>(stat.cbSize.QuadPart), nullptr);
    GlobalUnlock(block);
    return hr;
}

}  // namespace quenby::encoder
