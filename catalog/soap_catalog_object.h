// The catalog class: ISOAPCatalog over the catalog file, one operation at a time per object;
// also IServedEntry, the web-server extension's lookup of a served entry in one operation.
#pragma once

#include "catalog_file.h"
#include "com_server.h"
#include "com_owners.h"
#include "system_owners.h"
#include "served_entry.h"
#include "soap_catalog.h"

#include <string>

namespace quenby::catalog {

class SoapCatalog final : public com::Aggregatable<ISOAPCatalog>, public IServedEntry {
  public:
    // A new object, aggregated when `outer` is given (then `riid` must be IID_IUnknown).
    // Fails, and makes nothing, when the catalog file path cannot be read.
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // Both interfaces share the object's one identity.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return Aggregatable::QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Aggregatable::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return Aggregatable::Release(); }

    // IDispatch, served from the module's type library.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                               DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* excep, UINT* argErr) override;

    // ISOAPCatalog
    STDMETHODIMP Add(BSTR bstrCLSID, BSTR bstrIID, LONG iTLBMajVer, LONG iTLBMinVer,
                     VARIANT bIsRemote) override;
    STDMETHODIMP Add2(BSTR bstrCLSID, BSTR bstrIID, BSTR bstrTLBFile, VARIANT bIsRemote) override;
    STDMETHODIMP Remove(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote) override;
    STDMETHODIMP GetNamespace(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote,
                              BSTR* pbstrMethodNamespace) override;
    STDMETHODIMP PutNamespace(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote,
                              BSTR bstrMethodNamespace) override;
    STDMETHODIMP GetEndpointURL(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote,
                                BSTR* pbstrEndpointURL) override;
    STDMETHODIMP PutEndpointURL(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote,
                                BSTR bstrEndpointURL) override;
    STDMETHODIMP GetTLBFile(BSTR bstrCLSID, BSTR* pbstrTLBFile) override;
    STDMETHODIMP IsRegisteredObject(BSTR bstrCLSID) override;
    STDMETHODIMP IsRegisteredInterface(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote) override;

    // IServedEntry
    STDMETHODIMP FindServedEntry(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote,
                                 BSTR* pbstrTLBFile) override;

  private:
    SoapCatalog(IUnknown* outer, const std::string& path);
    ~SoapCatalog() override = default;
    void* FindInterface(REFIID riid) override;

    // Runs one operation under the object's lock and turns what it throws into its result.
    template <class F>
    HRESULT Run(F&& operation);
    HRESULT GetEntryText(BSTR clsid, BSTR iid, const VARIANT& direction, BSTR* out,
                         bool endpointUrl);
    // A change of one interface entry under the machine's lock, saved when made; `missing`
    // when the class or the entry is not there.
    template <class F>
    HRESULT ChangeEntry(BSTR clsid, BSTR iid, const VARIANT& direction, HRESULT missing,
                        F&& change);
    HRESULT PutEntryText(BSTR clsid, BSTR iid, const VARIANT& direction, BSTR text,
                         bool endpointUrl);
    ITypeInfo* TypeInfo();

    CatalogFile file_;
    CriticalSection lock_;
    ComPtr<ITypeInfo> typeInfo_;
    // The result of the last operation, which Invoke passes on when it is S_FALSE.
    HRESULT lastResult_ = S_OK;
};

}  // namespace quenby::catalog
