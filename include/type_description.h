// Holders of the type and function descriptions an ITypeInfo lends, given back on every path.
#pragma once

#include "com_owners.h"
#include "errors.h"

#include <windows.h>
#include <oaidl.h>

#include <utility>

namespace quenby {

// A type or function description borrowed from an ITypeInfo, given back when it goes; it
// keeps a reference to the ITypeInfo until then. Constructed from an ITypeInfo it raises a
// failing fetch; empty, Fetch reports it.
inline void ReleaseTypeInfoPart(ITypeInfo* info, TYPEATTR* a) { info->ReleaseTypeAttr(a); }
inline void ReleaseTypeInfoPart(ITypeInfo* info, FUNCDESC* f) { info->ReleaseFuncDesc(f); }
inline void ReleaseTypeInfoPart(ITypeInfo* info, VARDESC* v) { info->ReleaseVarDesc(v); }

template <class T>
class TypeInfoPart {
  public:
    TypeInfoPart(const TypeInfoPart&) = delete;
    TypeInfoPart& operator=(const TypeInfoPart&) = delete;
    ~TypeInfoPart() { Reset(); }

    const T* operator->() const { return part_; }
    const T* Get() const { return part_; }
    void Reset() {
        if (part_) ReleaseTypeInfoPart(info_.Get(), std::exchange(part_, nullptr));
        info_ = nullptr;
    }

  protected:
    TypeInfoPart() = default;
    // Keeps what a GetTypeAttr or GetFuncDesc call of the ITypeInfo wrote into Slot().
    HRESULT Keep(ITypeInfo* info, HRESULT hr) {
        if (FAILED(hr))
            part_ = nullptr;
        else
            info_ = ComPtr<ITypeInfo>(info);
        return hr;
    }
    T** Slot() {
        Reset();
        return &part_;
    }

  private:
    ComPtr<ITypeInfo> info_;
    T* part_ = nullptr;
};

class TypeAttr : public TypeInfoPart<TYPEATTR> {
  public:
    TypeAttr() = default;
    explicit TypeAttr(ITypeInfo* info) { Check(Fetch(info)); }
    HRESULT Fetch(ITypeInfo* info) {
        TYPEATTR** slot = Slot();
        return Keep(info, info->GetTypeAttr(slot));
    }
};

class FuncDesc : public TypeInfoPart<FUNCDESC> {
  public:
    FuncDesc() = default;
    FuncDesc(ITypeInfo* info, UINT index) { Check(Fetch(info, index)); }
    HRESULT Fetch(ITypeInfo* info, UINT index) {
        FUNCDESC** slot = Slot();
        return Keep(info, info->GetFuncDesc(index, slot));
    }
};

class VarDesc : public TypeInfoPart<VARDESC> {
  public:
    VarDesc() = default;
    VarDesc(ITypeInfo* info, UINT index) { Check(Fetch(info, index)); }
    HRESULT Fetch(ITypeInfo* info, UINT index) {
        VARDESC** slot = Slot();
        return Keep(info, info->GetVarDesc(index, slot));
    }
};

}  // namespace quenby
