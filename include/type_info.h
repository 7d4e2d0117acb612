// Borrowed type and function descriptions of an ITypeInfo, and the vtable view of an
// interface, as the encoder, the surrogate and the extension read type libraries.
#pragma once

#include "raii.h"

namespace quenby {

class TypeAttr {
  public:
    explicit TypeAttr(ITypeInfo* info) : info_(info) { Check(info_->GetTypeAttr(&attr_)); }
    TypeAttr(const TypeAttr&) = delete;
    TypeAttr& operator=(const TypeAttr&) = delete;
    ~TypeAttr() { info_->ReleaseTypeAttr(attr_); }
    const TYPEATTR* operator->() const { return attr_; }

  private:
    ITypeInfo* info_;
    TYPEATTR* attr_ = nullptr;
};

class FuncDesc {
  public:
    FuncDesc(ITypeInfo* info, UINT index) : info_(info) {
        Check(info_->GetFuncDesc(index, &desc_));
    }
    FuncDesc(const FuncDesc&) = delete;
    FuncDesc& operator=(const FuncDesc&) = delete;
    ~FuncDesc() { info_->ReleaseFuncDesc(desc_); }
    const FUNCDESC* operator->() const { return desc_; }

  private:
    ITypeInfo* info_;
    FUNCDESC* desc_ = nullptr;
};

// The vtable view of an interface: itself, or for a dual interface its interface half.
// E_NOINTERFACE when the type library lacks the interface or it has no vtable of its own.
inline HRESULT VtableTypeInfo(ITypeLib* typeLibrary, REFIID iid, ITypeInfo** out) {
    if (!typeLibrary || !out) return E_POINTER;
    *out = nullptr;
    ComPtr<ITypeInfo> info;
    if (FAILED(typeLibrary->GetTypeInfoOfGuid(iid, info.Put()))) return E_NOINTERFACE;
    TYPEATTR* a = nullptr;
    HRESULT hr = info->GetTypeAttr(&a);
    if (FAILED(hr)) return hr;
    const TYPEKIND kind = a->typekind;
    const bool dual = (a->wTypeFlags & TYPEFLAG_FDUAL) != 0;
    info->ReleaseTypeAttr(a);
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
