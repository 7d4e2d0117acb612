// The object a client holds for one catalogued class: ISoapControl, the catalog queries,
// and up to eight interface surrogates.
#pragma once

#include "com_server.h"
#include "interface_surrogate.h"
#include "com_owners.h"
#include "system_owners.h"
#include "server_object.h"

#include <soap_catalog.h>
#include <soap_control.h>

#include <array>
#include <memory>
#include <string>

namespace quenby::surrogate {

class ObjectSurrogate : public ISoapControl, public ISupportErrorInfo {
  public:
    explicit ObjectSurrogate(REFCLSID clsid);
    ObjectSurrogate(const ObjectSurrogate&) = delete;
    ObjectSurrogate& operator=(const ObjectSurrogate&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetEndpointURL(BSTR* pbstrEndptURL) override;
    STDMETHODIMP GetNamespace(BSTR* pbstrNamespace) override;
    STDMETHODIMP CreateInstance(GUID* rclsid, GUID* riid, IUnknown** ppvObject) override;
    // S_OK for each interface handed out: its failures set the server object's error.
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;
    virtual ~ObjectSurrogate();

    // An interface surrogate's last reference went: remove it unless it was handed out
    // again meanwhile; gives back the module reference it held.
    void InterfaceReleased(InterfaceSurrogate* surrogate);
    // An interface surrogate that is handed out keeps its object alive.
    void HoldForInterface() { InterlockedIncrement(&references_); }
    // The server object behind this surrogate, when its class lives per client object.
    ServerObjectLink& ServerObject() { return serverObject_; }

  private:
    struct InterfaceEntry {
        GUID iid;
        std::unique_ptr<InterfaceSurrogate> surrogate;
    };
    HRESULT FindOrMakeSurrogate(REFIID riid, InterfaceSurrogate** out);
    // The steps of the above, each with cs_ held.
    // The catalogued type library of the class, when it lists the interface for remote use.
    Bstr CataloguedTypeLibrary(ISOAPCatalog* catalog, const Bstr& clsidText, const Bstr& iidText);
    SlotSizes CallableSlots(REFIID riid);
    void LoadLibraryOnce(const Bstr& tlbFile);
    // The coclass's default interface, which answers IDispatch for the object when dual.
    IID DefaultInterfaceId();
    // The interface's surrogate, made in a free slot when it has none.
    InterfaceSurrogate* SurrogateFor(REFIID riid, const SlotSizes& sizes);
    void ReadEndpoint(ISOAPCatalog* catalog, const Bstr& clsidText, const Bstr& iidText);
    // Ready to call, and counted as in use.
    void HandOut(InterfaceSurrogate* s);

    std::array<std::unique_ptr<InterfaceEntry>, 8> interfaces_;
    GUID clsid_;
    ComPtr<ITypeLib> typeLibrary_;
    std::string endpointUrl_;
    std::string namespaceText_;
    // References from clients and from interface surrogates in use; the object goes at zero.
    LONG references_ = 0;
    CriticalSection cs_;
    ServerObjectLink serverObject_;
};

using com::GuidText;

}  // namespace quenby::surrogate
