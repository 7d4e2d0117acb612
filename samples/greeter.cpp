#include "greeter.h"

#include "com_owners.h"
#include "system_owners.h"

#include <string>

namespace quenby::samples {

namespace {
// Bounds the size of the string Repeat builds, as a multiple of its input.
constexpr SHORT kMaxRepeat = 100;

std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

HRESULT NewString(const std::wstring& s, BSTR* out) {
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}
}  // namespace

// IDispatch and IUnknown share the IGreeter pointer because IGreeter derives from both in a single
// line.
STDMETHODIMP GreeterObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IGreeter) {
        *ppv = static_cast<IGreeter*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) GreeterObject::AddRef() { return InterlockedIncrement(&refs_); }

STDMETHODIMP_(ULONG) GreeterObject::Release() {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return n;
}

// The type information comes from this module's own type library, loaded on first need.
HRESULT GreeterObject::LoadInfo() {
    // The lock covers both the test and the fill, so two first calls at once cannot both write
    // info_.
    Lock guard(lock_);
    if (info_) return S_OK;
    ComPtr<ITypeLib> lib;
    // REGKIND_NONE loads the library without writing to the registry. A failure here leaves info_
    // empty, so the next call tries again.
    HRESULT hr = LoadTypeLibEx(com::ModulePath().c_str(), REGKIND_NONE, lib.Put());
    if (FAILED(hr)) return hr;
    return lib->GetTypeInfoOfGuid(IID_IGreeter, info_.Put());
}

STDMETHODIMP GreeterObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP GreeterObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    // One type description is offered, matching the count of 1 above, so 0 is the only valid
    // index.
    if (index != 0) return DISP_E_BADINDEX;
    HRESULT hr = LoadInfo();
    if (FAILED(hr)) return hr;
    return info_.CopyTo(info);
}

STDMETHODIMP GreeterObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) {
    // The riid parameter is reserved in IDispatch and must be IID_NULL.
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr = LoadInfo();
    if (FAILED(hr)) return hr;
    return DispGetIDsOfNames(info_.Get(), names, count, ids);
}

STDMETHODIMP GreeterObject::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr = LoadInfo();
    if (FAILED(hr)) return hr;
    // DispInvoke unpacks the arguments and calls through the vtable that info_ describes, so the
    // pointer must be exactly the IGreeter one.
    return DispInvoke(static_cast<IGreeter*>(this), info_.Get(), id, flags, params, result, excep,
                      argErr);
}

STDMETHODIMP GreeterObject::Greet(BSTR name, BSTR* greeting) {
    if (!greeting) return E_POINTER;
    return NewString(L"Hello, " + Text(name) + L"!", greeting);
}

STDMETHODIMP GreeterObject::Repeat(BSTR text, SHORT count, BSTR* repeated) {
    if (!repeated) return E_POINTER;
    *repeated = nullptr;
    // The result is already null here, so a refused count leaves no stale pointer. A count of 0 is
    // allowed and gives an empty string.
    if (count < 0 || count > kMaxRepeat) return E_INVALIDARG;
    std::wstring one = Text(text), all;
    for (SHORT i = 0; i < count; ++i) all += one;
    return NewString(all, repeated);
}

// Unsigned multiplication keeps the low 32 bits: 50000 squared is 2500000000, returned as
// -1794967296.
STDMETHODIMP GreeterObject::Square(LONG value, LONG* squared) {
    if (!squared) return E_POINTER;
    *squared = static_cast<LONG>(static_cast<ULONG>(value) * static_cast<ULONG>(value));
    return S_OK;
}

}  // namespace quenby::samples
