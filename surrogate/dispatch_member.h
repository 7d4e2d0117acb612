// A late-bound call of a member of a dispinterface without a vtable of its own, through
// the surrogate's IDispatch: the member's description by its DISPID, the arguments coerced
// to the declared kinds and laid out as the vtable call of the same signature pushes them,
// and the same SOAP exchange as any intercepted call.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace quenby::surrogate {

struct InterfaceSurrogate;

// IDispatch::Invoke's contract: DISP_E_MEMBERNOTFOUND for a member the flags do not reach,
// DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL, DISP_E_PARAMNOTFOUND and
// DISP_E_TYPEMISMATCH (with the argument's index) before anything is sent; a failed call is
// DISP_E_EXCEPTION with its HRESULT and the remote object's description in `exception`.
HRESULT InvokeDispatchMember(InterfaceSurrogate* self, DISPID id, LCID locale, WORD flags,
                             DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                             UINT* argumentError);

}  // namespace quenby::surrogate
