#include "stack_size.h"

#include "raii.h"

namespace quenby::surrogate {

namespace {

long RoundUp4(long n) { return (n + 3) & ~3L; }

long TypeBytes(ITypeInfo* info, const TYPEDESC& t) {
    switch (t.vt) {
        case VT_R8:
        case VT_I8:
        case VT_UI8:
        case VT_CY:
        case VT_DATE:
            return 8;
        case VT_VARIANT:
        case VT_DECIMAL:
            return 16;
        case VT_USERDEFINED: {
            ComPtr<ITypeInfo> ref;
            if (FAILED(info->GetRefTypeInfo(t.hreftype, ref.Put()))) return 4;
            TYPEATTR* a = nullptr;
            if (FAILED(ref->GetTypeAttr(&a))) return 4;
            long n = 4;
            if (a->typekind == TKIND_ALIAS)
                n = TypeBytes(ref.Get(), a->tdescAlias);
            else if (a->typekind == TKIND_RECORD || a->typekind == TKIND_UNION)
                n = RoundUp4(static_cast<long>(a->cbSizeInstance));
            ref->ReleaseTypeAttr(a);
            return n;
        }
        default:
            return 4;  // integers up to 32 bits, pointers, strings, interfaces
    }
}

HRESULT Walk(ITypeInfo* info, SlotSizes& out, int depth) {
    if (depth > 16) return E_UNEXPECTED;
    TYPEATTR* a = nullptr;
    HRESULT hr = info->GetTypeAttr(&a);
    if (FAILED(hr)) return hr;
    const WORD funcs = a->cFuncs;
    const WORD impls = a->cImplTypes;
    const int slots = a->cbSizeVft / 4;
    info->ReleaseTypeAttr(a);
    if (slots > out.slotCount) out.slotCount = slots;
    if (impls > 0) {
        HREFTYPE base;
        ComPtr<ITypeInfo> baseInfo;
        if (SUCCEEDED(info->GetRefTypeOfImplType(0, &base)) &&
            SUCCEEDED(info->GetRefTypeInfo(base, baseInfo.Put()))) {
            hr = Walk(baseInfo.Get(), out, depth + 1);
            if (FAILED(hr)) return hr;
        }
    }
    for (WORD i = 0; i < funcs; ++i) {
        FUNCDESC* f = nullptr;
        hr = info->GetFuncDesc(i, &f);
        if (FAILED(hr)) return hr;
        const int slot = f->oVft / 4;
        if (slot + 1 > out.slotCount) out.slotCount = slot + 1;
        long bytes = 4;  // the interface pointer; a double result travels in a register
        for (SHORT p = 0; p < f->cParams; ++p)
            bytes += TypeBytes(info, f->lprgelemdescParam[p].tdesc);
        if (slot < kVtableSlots) out.bytes[slot] = bytes;
        info->ReleaseFuncDesc(f);
    }
    return S_OK;
}

}  // namespace

HRESULT ComputeSlotSizes(ITypeInfo* vtableView, SlotSizes& out) {
    if (!vtableView) return E_POINTER;
    out = SlotSizes();
    HRESULT hr = Walk(vtableView, out, 0);
    if (FAILED(hr)) return hr;
    return out.slotCount > kVtableSlots ? E_NOINTERFACE : S_OK;
}

}  // namespace quenby::surrogate
