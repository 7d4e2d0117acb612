// The call of one dispinterface member through IDispatch::Invoke by its DISPID, the sibling
// of the vtable call for interfaces that have no vtable of their own.
#pragma once

#include "method_description.h"

#include <unknwn.h>

#include <string>

namespace quenby::extension {

// Invokes the member on the object's dispinterface, or its IDispatch when it does not answer
// the IID, with the records' values (by-reference ones pointing at their cells, the value of
// a put as the named DISPID_PROPERTYPUT argument); the result, converted to its declared
// kind, lands in the result record. Returns the member's HRESULT: an exception's scode, with
// its description as the response's error element in `errorElement`.
HRESULT CallDispatchMember(IUnknown* object, REFIID iid, MethodDescription& method,
                           std::string& errorElement);

}  // namespace quenby::extension
