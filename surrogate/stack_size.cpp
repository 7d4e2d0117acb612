#include "stack_size.h"

#include "encoded_method.h"
#include "com_owners.h"
#include "type_description.h"

namespace quenby::surrogate {

namespace {

namespace enc = quenby::encoded;

// Rounds up to a whole 4-byte stack slot: 5 becomes 8, while 8 stays 8.
long RoundUp4(long n) { return (n + 3) & ~3L; }

long TypeBytes(ITypeInfo* info, const TYPEDESC& t) {
    switch (t.vt) {
        case VT_R8:
        case VT_I8:
        case VT_UI8:
        case VT_CY:
        case VT_DATE:
            return enc::kDoubleBytes;
        case VT_VARIANT:
        case VT_DECIMAL:
            return sizeof(VARIANT);
        case VT_USERDEFINED: {
            ComPtr<ITypeInfo> ref;
            if (FAILED(info->GetRefTypeInfo(t.hreftype, ref.Put()))) return 4;
            TypeAttr a;
            if (FAILED(a.Fetch(ref.Get()))) return enc::kSlotBytes;
            // The alias target is resolved through the alias's own type info, since an HREFTYPE
            // has meaning only for the type info it came from.
            if (a->typekind == TKIND_ALIAS) return TypeBytes(ref.Get(), a->tdescAlias);
            if (a->typekind == TKIND_RECORD || a->typekind == TKIND_UNION)
                return RoundUp4(static_cast<long>(a->cbSizeInstance));
            return enc::kSlotBytes;
        }
        default:
            return enc::kSlotBytes;  // integers up to 32 bits, pointers, strings, interfaces
    }
}

HRESULT Walk(ITypeInfo* info, SlotSizes& out, int depth) {
    if (depth > 16) return E_UNEXPECTED;
    TypeAttr a;
    HRESULT hr = a.Fetch(info);
    if (FAILED(hr)) return hr;
    const WORD funcs = a->cFuncs;
    const WORD impls = a->cImplTypes;
    const int slots = a->cbSizeVft / 4;
    a.Reset();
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
        FuncDesc f;
        hr = f.Fetch(info, i);
        if (FAILED(hr)) return hr;
        const int slot = f->oVft / 4;
        if (slot + 1 > out.slotCount) out.slotCount = slot + 1;
        // A double result travels in a register, not on the stack.
        long bytes = enc::kInterfacePointerBytes;
        for (SHORT p = 0; p < f->cParams; ++p)
            bytes += TypeBytes(info, f->lprgelemdescParam[p].tdesc);
        if (slot >= kMaxVtableSlots) continue;  // refused below
        if (slot >= out.TableSlots()) out.bytes.resize(slot + 1);
        out.bytes[slot] = bytes;
    }
    return S_OK;
}

}  // namespace

std::uint32_t SlotSizes::GateBytes(std::uint32_t slot) const {
    const long n = slot < bytes.size() ? bytes[slot] : 0;
    return static_cast<std::uint32_t>(
        n >= enc::kInterfacePointerBytes ? n : enc::kInterfacePointerBytes);
}

HRESULT ComputeSlotSizes(ITypeInfo* vtableView, SlotSizes& out) {
    if (!vtableView) return E_POINTER;
    out = SlotSizes();
    HRESULT hr = Walk(vtableView, out, 0);
    if (FAILED(hr)) return hr;
    if (out.slotCount > kMaxVtableSlots) return E_NOINTERFACE;
    // A slot past the last method (a base's size that counts more) still gets its thunk.
    if (out.slotCount > out.TableSlots()) out.bytes.resize(out.slotCount);
    return S_OK;
}

}  // namespace quenby::surrogate
