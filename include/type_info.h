// The vtable view of an interface, as the surrogate and the extension read type libraries;
// the TypeAttr and FuncDesc holders are in type_description.h.
#pragma once

#include "com_owners.h"
#include "type_description.h"

namespace quenby {

// The vtable view of an interface: itself, or for a dual interface its interface half.
// E_NOINTERFACE when the type library lacks the interface or it has no vtable of its own.
inline HRESULT VtableTypeInfo(ITypeLib* typeLibrary, REFIID iid, ITypeInfo** out) {
    if (!typeLibrary || !out) return E_POINTER;
    *out = nullptr;
    ComPtr<ITypeInfo> info;
    if (FAILED(typeLibrary->GetTypeInfoOfGuid(iid, info.Put()))) return E_NOINTERFACE;
    TypeAttr a;
    HRESULT hr = a.Fetch(info.Get());
    if (FAILED(hr)) return hr;
    const TYPEKIND kind = a->typekind;
    const bool dual = (a->wTypeFlags & TYPEFLAG_FDUAL) != 0;
    a.Reset();
    if (kind == TKIND_DISPATCH && dual) {
        HREFTYPE ref;
        ComPtr<ITypeInfo> view;
        if (FAILED(info->GetRefTypeOfImplType(-1, &ref)) ||
            FAILED(info->GetRefTypeInfo(ref, view.Put())))
            return E_NOINTERFACE;
        *out = view.Detach();
        return S_OK;
    }
    if (kind != TKIND_INTERFACE) return E_NOINTERFACE;
    *out = info.Detach();
    return S_OK;
}

}  // namespace quenby
