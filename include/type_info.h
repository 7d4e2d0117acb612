// The vtable view of an interface, as the surrogate and the extension read type libraries;
// the TypeAttr and FuncDesc holders are in type_description.h.
#pragma once

#include "com_owners.h"
#include "type_description.h"

#include <vector>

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

// A method a remote caller may reach: declared by the interface or by a base other than
// IUnknown and IDispatch (a remote Release would free the object under the server's feet, an
// AddRef keep it forever).
struct VtableMethod {
    ComPtr<ITypeInfo> declaredBy;  // the interface or base whose function list holds it
    UINT index = 0;                // in that function list
    long slot = 0;                 // counted from QueryInterface
};

// The reachable methods of the interface's vtable view, the interface's own first and then
// each base's, each list in index order. E_NOINTERFACE as VtableTypeInfo gives it.
inline HRESULT ReachableMethods(ITypeLib* typeLibrary, REFIID iid, std::vector<VtableMethod>& out) {
    out.clear();
    ComPtr<ITypeInfo> info;
    HRESULT hr = VtableTypeInfo(typeLibrary, iid, info.Put());
    if (FAILED(hr)) return hr;
    // Deeper chains than this are not walked.
    for (int depth = 0; depth < 64 && info; ++depth) {
        TypeAttr attr;
        if (FAILED(hr = attr.Fetch(info.Get()))) return hr;
        if (attr->typekind != TKIND_INTERFACE || IsEqualGUID(attr->guid, IID_IUnknown) ||
            IsEqualGUID(attr->guid, IID_IDispatch))
            return S_OK;
        for (UINT i = 0; i < attr->cFuncs; ++i) {
            FuncDesc f;
            if (FAILED(hr = f.Fetch(info.Get(), i))) return hr;
            out.push_back({info, i, f->oVft / static_cast<long>(sizeof(void*))});
        }
        if (attr->cImplTypes == 0) return S_OK;
        HREFTYPE ref;
        ComPtr<ITypeInfo> base;
        if (FAILED(hr = info->GetRefTypeOfImplType(0, &ref)) ||
            FAILED(hr = info->GetRefTypeInfo(ref, base.Put())))
            return hr;
        attr.Reset();
        info = base;
    }
    return S_OK;
}

}  // namespace quenby
