// IDispatch of an interface surrogate whose interface is dual: the platform's own dispatch
// over the interface's vtable view, calling the surrogate's vtable, so that each member
// invoked late-bound goes out as the very SOAP call its vtable call makes. For a
// dispinterface without a vtable of its own, Invoke is dispatch_member.h's.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace quenby::surrogate {

// True when the type library declares the interface dual.
bool IsDualInterface(ITypeLib* typeLibrary, REFIID iid);

// The surrogate's table with IDispatch's four slots answered here; `plain` is the table
// every surrogate has, whose slots past IUnknown's are all thunks.
void* const* DispatchVirtualTable(void* const* plain);

// The default interface of the class, as its coclass in the type library names it.
HRESULT DefaultInterface(ITypeLib* typeLibrary, REFCLSID clsid, IID* out);

}  // namespace quenby::surrogate
