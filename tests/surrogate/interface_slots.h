// An interface's methods by their vtable slots, as its type library gives them, and a call
// through a slot: for the platform's classes, whose headers the build does not have.
#pragma once

#include "com_owners.h"
#include "type_description.h"

#include <string>

namespace quenby::test {

class InterfaceSlots {
  public:
    InterfaceSlots(ITypeLib* library, REFIID iid) {
        ComPtr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfoOfGuid(iid, info.Put()))) return;
        HREFTYPE ref;
        ComPtr<ITypeInfo> vtable;
        if (FAILED(info->GetRefTypeOfImplType(-1, &ref)) ||
            FAILED(info->GetRefTypeInfo(ref, vtable.Put())))
            return;
        view_ = vtable;
    }
    // The slot of the method of that operation name, declared by the interface or a base.
    long Slot(const wchar_t* member, INVOKEKIND kind) const {
        ComPtr<ITypeInfo> info = view_;
        while (info) {
            TypeAttr a(info.Get());
            for (UINT f = 0; f < a->cFuncs; ++f) {
                FuncDesc d(info.Get(), f);
                Bstr name;
                info->GetDocumentation(d->memid, name.Put(), nullptr, nullptr, nullptr);
                if (d->invkind == kind && name.Str() == member) return d->oVft / 4;
            }
            if (a->cImplTypes == 0) break;
            HREFTYPE ref;
            ComPtr<ITypeInfo> base;
            if (FAILED(info->GetRefTypeOfImplType(0, &ref)) ||
                FAILED(info->GetRefTypeInfo(ref, base.Put())))
                break;
            info = base;
        }
        return -1;
    }

  private:
    ComPtr<ITypeInfo> view_;
};

template <class... Args>
HRESULT CallSlot(IUnknown* object, long slot, Args... args) {
    using Method = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Args...);
    auto vtable = *reinterpret_cast<Method* const*>(object);
    return vtable[slot](object, args...);
}

inline std::wstring Units(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

}  // namespace quenby::test
