// The name under which a request reaches a method: a property's accessors are told apart by
// a prefix, as a vtable-language caller names them (docs/encoded-method.md).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace quenby {

inline std::wstring OperationName(INVOKEKIND kind, const wchar_t* member) {
    const std::wstring name = member ? member : L"";
    switch (kind) {
        case INVOKE_PROPERTYGET:
            return L"get_" + name;
        case INVOKE_PROPERTYPUT:
            return L"put_" + name;
        case INVOKE_PROPERTYPUTREF:
            return L"putref_" + name;
        default:
            return name;
    }
}

}  // namespace quenby
