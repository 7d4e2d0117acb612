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

// The dispinterface with the IID when it has no vtable of its own beyond IDispatch (not
// dual); E_NOINTERFACE otherwise.
inline HRESULT PureDispinterfaceInfo(ITypeLib* typeLibrary, REFIID iid, ITypeInfo** out) {
    if (!typeLibrary || !out) return E_POINTER;
    *out = nullptr;
    ComPtr<ITypeInfo> info;
    if (FAILED(typeLibrary->GetTypeInfoOfGuid(iid, info.Put()))) return E_NOINTERFACE;
    TypeAttr a;
    HRESULT hr = a.Fetch(info.Get());
    if (FAILED(hr)) return hr;
    if (a->typekind != TKIND_DISPATCH || (a->wTypeFlags & TYPEFLAG_FDUAL)) return E_NOINTERFACE;
    a.Reset();
    *out = info.Detach();
    return S_OK;
}

inline bool IsPureDispinterface(ITypeLib* typeLibrary, REFIID iid) {
    ComPtr<ITypeInfo> info;
    return SUCCEEDED(PureDispinterfaceInfo(typeLibrary, iid, info.Put()));
}

// A member of a pure dispinterface as a remote caller reaches it: a method or accessor
// function, or one accessor of a property declared as such (a variable: get, and put unless
// it is read-only).
struct DispatchMember {
    ComPtr<ITypeInfo> info;  // the dispinterface
    bool variable = false;   // index is into its variables, else its functions
    UINT index = 0;
    MEMBERID memberId = 0;
    INVOKEKIND invokeKind = INVOKE_FUNC;
};

// The members of IUnknown and IDispatch, where a type library lists them, are never reached.
inline bool IsInheritedDispatchMember(MEMBERID id) {
    return (id >= 0x60000000 && id <= 0x60000002) || (id >= 0x60010000 && id <= 0x60010003);
}

// The members in the order the dispinterface declares them: its properties, then its
// functions. E_NOINTERFACE as PureDispinterfaceInfo gives it.
inline HRESULT DispatchMembers(ITypeLib* typeLibrary, REFIID iid,
                               std::vector<DispatchMember>& out) {
    out.clear();
    ComPtr<ITypeInfo> info;
    HRESULT hr = PureDispinterfaceInfo(typeLibrary, iid, info.Put());
    if (FAILED(hr)) return hr;
    TypeAttr attr;
    if (FAILED(hr = attr.Fetch(info.Get()))) return hr;
    for (UINT i = 0; i < attr->cVars; ++i) {
        VarDesc v;
        if (FAILED(hr = v.Fetch(info.Get(), i))) return hr;
        if (v->varkind != VAR_DISPATCH) continue;
        out.push_back({info, true, i, v->memid, INVOKE_PROPERTYGET});
        if (!(v->wVarFlags & VARFLAG_FREADONLY))
            out.push_back({info, true, i, v->memid, INVOKE_PROPERTYPUT});
    }
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FuncDesc f;
        if (FAILED(hr = f.Fetch(info.Get(), i))) return hr;
        if (IsInheritedDispatchMember(f->memid)) continue;
        out.push_back({info, false, i, f->memid, f->invkind});
    }
    return S_OK;
}

}  // namespace quenby
