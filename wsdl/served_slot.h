// Which vtable slot, or dispinterface member, of a served object a remote request may reach.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstddef>

namespace quenby::wsdl {

// True when the interface's vtable holds at `slot` a method of that operation name (compared
// without regard to case, as the encoder finds it; a property getter also by the property's
// own name) with that many parameters, declared by the
// interface itself or by a base other than IUnknown and IDispatch. Their slots (a remote
// Release frees the object under the server's feet, an AddRef keeps it forever) and any slot
// past the interface's last method are never reached, whatever the encoder numbered. The
// count guards the call's frame: a call with one argument too few lets the method write
// through whatever lies beyond them.
bool IsServedSlot(ITypeLib* typeLib, REFIID iid, long slot, const wchar_t* methodName,
                  std::size_t parameterCount);

// True when the interface is a dispinterface without a vtable of its own that declares, by
// that DISPID and invoke kind, a member of that operation name (compared as above) other
// than IUnknown's and IDispatch's.
bool IsServedMember(ITypeLib* typeLib, REFIID iid, long memberId, unsigned invokeKind,
                    const wchar_t* methodName);

}  // namespace quenby::wsdl
