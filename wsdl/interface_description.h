// The operations of one interface that the extension can call, found in its type library
// the way the extension finds a requested method: by name, through the method encoder, and
// kept only where the slot rule lets a request reach it.
#pragma once

#include "callable_operation.h"

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

namespace quenby::wsdl {

struct ServiceDescription {
    std::wstring interfaceName;  // the type description's own name
    std::wstring iidText;        // the namespace of the messages and the SOAPAction's IID
    std::vector<ServiceOperation> operations;
};

// S_OK with the callable operations in the order of the interface's functions; S_FALSE when
// the type library does not hold the interface; the failure of the encoder's creation or of
// a type-library call otherwise. COM must be initialised.
HRESULT DescribeInterface(ITypeLib* typeLib, const std::wstring& clsidText,
                          const std::wstring& iidText, ServiceDescription& out);

}  // namespace quenby::wsdl
