#include "dispatch_call.h"

#include "com_owners.h"
#include "object_error.h"

#include <oaidl.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace quenby::extension {
namespace {

// The argument as Invoke takes it. It borrows the record's string, VARIANT or array: nothing
// here is cleared.
VARIANT ArgumentOf(ArgumentRecord& r) {
    VARIANT v;
    VariantInit(&v);
    if (r.kind == ArgumentKind::Variant) {
        if (!r.byReference) return *r.value.Get();
        v.vt = VT_BYREF | VT_VARIANT;
        v.pvarVal = r.value.Get();
        return v;
    }
    if (r.kind == ArgumentKind::SafeArray) {
        // The record's VARIANT is typed as the array.
        if (!r.byReference) return *r.value.Get();
        v.vt = static_cast<VARTYPE>(VT_BYREF | r.value->vt);
        v.pparray = &r.value->parray;
        return v;
    }
    const VARTYPE vt = DeclaredVarType(r.kind);
    if (r.byReference) {
        // The cell the vtable call would be given the address of.
        v.byref = reinterpret_cast<void*>(static_cast<std::uintptr_t>(r.StackSlot()));
        v.vt = static_cast<VARTYPE>(VT_BYREF | vt);
    } else if (r.kind == ArgumentKind::Decimal) {
        v.decVal = r.decimal;  // fills the VARIANT whole, its type field included
        v.vt = VT_DECIMAL;
    } else {
        std::memcpy(&v.llVal, &r.value->llVal, sizeof(v.llVal));
        v.vt = vt;
    }
    return v;
}

// Invoke's result into the record's cell, converted to the declared kind.
HRESULT StoreResult(ArgumentRecord& r, VARIANT* result) {
    if (r.kind == ArgumentKind::Variant) return VariantCopyInd(r.value.Put(), result);
    if (r.kind == ArgumentKind::SafeArray) {
        const VARTYPE array = r.value->vt;
        Variant converted;
        const HRESULT hr = VariantChangeTypeEx(converted.Put(), result, LOCALE_INVARIANT, 0, array);
        if (FAILED(hr)) return hr;
        r.ResetValue();
        r.value->parray = std::exchange(converted->parray, nullptr);
        converted->vt = VT_EMPTY;
        return S_OK;
    }
    Variant converted;
    const HRESULT hr =
        VariantChangeTypeEx(converted.Put(), result, LOCALE_INVARIANT, 0, DeclaredVarType(r.kind));
    if (FAILED(hr)) return hr;
    r.ResetValue();
    if (r.kind == ArgumentKind::Decimal) {
        r.decimal = converted->decVal;
        r.decimal.wReserved = 0;
    } else if (r.kind == ArgumentKind::String) {
        r.value->bstrVal = converted->bstrVal;
        converted->vt = VT_EMPTY;  // the string is the record's now
    } else {
        // Every other kind's cell lies where the converted value's does.
        std::memcpy(&r.value->llVal, &converted->llVal, sizeof(r.value->llVal));
    }
    return S_OK;
}

// The strings of an exception, freed on every path.
struct Exception : EXCEPINFO {
    Exception() : EXCEPINFO() {}
    Exception(const Exception&) = delete;
    Exception& operator=(const Exception&) = delete;
    ~Exception() {
        SysFreeString(bstrSource);
        SysFreeString(bstrDescription);
        SysFreeString(bstrHelpFile);
    }
};

}  // namespace

HRESULT CallDispatchMember(IUnknown* object, REFIID iid, MethodDescription& method,
                           std::string& errorElement) {
    if (!object) return E_POINTER;
    ComPtr<IDispatch> dispatch;
    if ((FAILED(object->QueryInterface(iid, dispatch.PutVoid())) || !dispatch) &&
        (FAILED(object->QueryInterface(IID_IDispatch, dispatch.PutVoid())) || !dispatch))
        return E_NOINTERFACE;

    std::vector<ArgumentRecord>& records = method.parameters;
    const std::size_t count = records.size() - (method.resultLast ? 1 : 0);
    // Invoke takes its arguments last first.
    std::vector<VARIANT> arguments(count);
    for (std::size_t i = 0; i < count; ++i) arguments[count - 1 - i] = ArgumentOf(records[i]);
    DISPID put = DISPID_PROPERTYPUT;
    const bool puts =
        method.invokeKind == INVOKE_PROPERTYPUT || method.invokeKind == INVOKE_PROPERTYPUTREF;
    DISPPARAMS params{arguments.empty() ? nullptr : arguments.data(), puts ? &put : nullptr,
                      static_cast<UINT>(count), puts ? 1u : 0u};

    Variant result;
    Exception exception;
    UINT argumentError = 0;
    SetErrorInfo(0, nullptr);  // an earlier call's is not this one's
    HRESULT hr = dispatch->Invoke(
        method.memberId, IID_NULL, LOCALE_USER_DEFAULT, static_cast<WORD>(method.invokeKind),
        &params, method.resultLast ? result.Put() : nullptr, &exception, &argumentError);
    if (hr == DISP_E_EXCEPTION) {
        if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
        errorElement = ErrorElement(exception.bstrDescription, exception.bstrSource);
        SetErrorInfo(0, nullptr);  // what the object said is in the element now
        return FAILED(exception.scode) ? exception.scode : DISP_E_EXCEPTION;
    }
    // The error information is the calling thread's: taken where the object was called.
    if (FAILED(hr)) {
        errorElement = TakeErrorElement(object, iid);
        return hr;
    }
    if (method.resultLast) {
        const HRESULT stored = StoreResult(records.back(), result.Get());
        if (FAILED(stored)) return stored;
    }
    return hr;
}

}  // namespace quenby::extension
