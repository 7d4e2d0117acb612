#include "dispatch_surrogate.h"

#include "com_owners.h"
#include "dispatch_member.h"
#include "interface_surrogate.h"
#include "type_info.h"

#include <new>

namespace quenby::surrogate {

namespace {

constexpr int kGetTypeInfoCount = 3;
constexpr int kGetTypeInfo = 4;
constexpr int kGetIDsOfNames = 5;
constexpr int kInvoke = 6;

// The interface's own type information, as the real object's GetTypeInfo answers it.
HRESULT OwnTypeInfo(InterfaceSurrogate* self, ITypeInfo** out) {
    return self->typeLibrary->GetTypeInfoOfGuid(self->iid, out);
}

HRESULT STDMETHODCALLTYPE DispatchGetTypeInfoCount(InterfaceSurrogate*, UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DispatchGetTypeInfo(InterfaceSurrogate* self, UINT index, LCID,
                                              ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return OwnTypeInfo(self, info);
}

HRESULT STDMETHODCALLTYPE DispatchGetIDsOfNames(InterfaceSurrogate* self, REFIID riid,
                                                LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ComPtr<ITypeInfo> view;
    // A dispinterface without a vtable names its members itself.
    HRESULT hr = self->dispatchOnly
                     ? OwnTypeInfo(self, view.Put())
                     : VtableTypeInfo(self->typeLibrary.Get(), self->iid, view.Put());
    if (FAILED(hr)) return hr;
    return DispGetIDsOfNames(view.Get(), names, count, ids);
}

HRESULT STDMETHODCALLTYPE DispatchInvoke(InterfaceSurrogate* self, DISPID id, REFIID riid,
                                         LCID locale, WORD flags, DISPPARAMS* params,
                                         VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (self->dispatchOnly)
        return InvokeDispatchMember(self, id, locale, flags, params, result, excep, argErr);
    ComPtr<ITypeInfo> view;
    HRESULT hr = VtableTypeInfo(self->typeLibrary.Get(), self->iid, view.Put());
    if (FAILED(hr)) return hr;
    // The vtable view's members are called through the surrogate's own table.
    return DispInvoke(self, view.Get(), id, flags, params, result, excep, argErr);
}

struct DispatchTable {
    void* entries[kVtableSlots];
    explicit DispatchTable(void* const* plain) {
        for (int i = 0; i < kVtableSlots; ++i) entries[i] = plain[i];
        entries[kGetTypeInfoCount] = reinterpret_cast<void*>(&DispatchGetTypeInfoCount);
        entries[kGetTypeInfo] = reinterpret_cast<void*>(&DispatchGetTypeInfo);
        entries[kGetIDsOfNames] = reinterpret_cast<void*>(&DispatchGetIDsOfNames);
        entries[kInvoke] = reinterpret_cast<void*>(&DispatchInvoke);
    }
};

}  // namespace

bool IsDualInterface(ITypeLib* typeLibrary, REFIID iid) {
    if (!typeLibrary) return false;
    ComPtr<ITypeInfo> info;
    if (FAILED(typeLibrary->GetTypeInfoOfGuid(iid, info.Put()))) return false;
    TypeAttr a;
    if (FAILED(a.Fetch(info.Get()))) return false;
    return (a->wTypeFlags & TYPEFLAG_FDUAL) != 0;
}

void* const* DispatchVirtualTable(void* const* plain) {
    static const DispatchTable table(plain);
    return table.entries;
}

HRESULT DefaultInterface(ITypeLib* typeLibrary, REFCLSID clsid, IID* out) {
    if (!typeLibrary || !out) return E_POINTER;
    ComPtr<ITypeInfo> coclass;
    if (FAILED(typeLibrary->GetTypeInfoOfGuid(clsid, coclass.Put()))) return E_NOINTERFACE;
    TypeAttr a;
    HRESULT hr = a.Fetch(coclass.Get());
    if (FAILED(hr)) return hr;
    if (a->typekind != TKIND_COCLASS) return E_NOINTERFACE;
    for (UINT i = 0; i < a->cImplTypes; ++i) {
        INT implFlags = 0;
        if (FAILED(coclass->GetImplTypeFlags(i, &implFlags))) continue;
        if (!(implFlags & IMPLTYPEFLAG_FDEFAULT) || (implFlags & IMPLTYPEFLAG_FSOURCE)) continue;
        HREFTYPE ref;
        ComPtr<ITypeInfo> info;
        if (FAILED(coclass->GetRefTypeOfImplType(i, &ref)) ||
            FAILED(coclass->GetRefTypeInfo(ref, info.Put())))
            return E_NOINTERFACE;
        TypeAttr ia;
        hr = ia.Fetch(info.Get());
        if (FAILED(hr)) return hr;
        *out = ia->guid;
        return S_OK;
    }
    return E_NOINTERFACE;
}

}  // namespace quenby::surrogate
