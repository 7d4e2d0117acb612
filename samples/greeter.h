// The sample greeter: a dual interface, callable through its vtable or through IDispatch
// (dispatch served from the embedded type library).
#pragma once

#include "com_server.h"
#include "sample_objects.h"
#include "com_owners.h"
#include "system_owners.h"

namespace quenby::samples {

class GreeterObject : public IGreeter, private com::ModuleObject {
  public:
    GreeterObject() = default;
    virtual ~GreeterObject() = default;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                               DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* excep, UINT* argErr) override;

    // IGreeter
    STDMETHODIMP Greet(BSTR name, BSTR* greeting) override;
    STDMETHODIMP Repeat(BSTR text, SHORT count, BSTR* repeated) override;
    STDMETHODIMP Square(LONG value, LONG* squared) override;

  private:
    HRESULT LoadInfo();

    LONG refs_ = 1;
    CriticalSection lock_;
    ComPtr<ITypeInfo> info_;
};

}  // namespace quenby::samples
