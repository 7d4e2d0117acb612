// Type and function descriptions borrowed from an ITypeInfo for one scope.
#pragma once

#include "raii.h"

namespace quenby::encoder {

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

}  // namespace quenby::encoder
