#include "object_surrogate.h"

#include "com_owners.h"
#include "diagnostics.h"
#include "dispatch_surrogate.h"
#include "errors.h"
#include "machine_settings.h"
#include "module_state.h"
#include "system_owners.h"
#include "text_conversion.h"
#include "type_library_loading.h"

#include <soap_catalog.h>

#include <algorithm>
#include <new>

namespace quenby::surrogate {

namespace {

// Copies what fits a field of kMaxPathChars bytes.
std::string FitField(const std::wstring& w) {
    std::string a = WideToAnsi(w);
    // The longest text kept is kMaxPathChars - 1 bytes, which leaves room for a terminator in a
    // buffer of that size.
    if (a.size() >= kMaxPathChars) a.resize(kMaxPathChars - 1);
    return a;
}

Variant RemoteFlag() { return Variant::FromBool(true); }

}  // namespace

// A new object has no references yet: the first AddRef or successful QueryInterface takes the
// count to 1.
ObjectSurrogate::ObjectSurrogate(REFCLSID clsid) : clsid_(clsid) {}

ObjectSurrogate::~ObjectSurrogate() = default;

// Returns a constant, not the count, so callers can learn nothing from the value.
STDMETHODIMP_(ULONG) ObjectSurrogate::AddRef() {
    ModuleAddRef();
    InterlockedIncrement(&references_);
    return 2;
}

STDMETHODIMP_(ULONG) ObjectSurrogate::Release() {
    ModuleRelease();
    if (InterlockedDecrement(&references_) == 0) {
        serverObject_.Release();
        delete this;
        DebugLine("A SOAP Surrogate just died\n");
    }
    return 1;
}

STDMETHODIMP ObjectSurrogate::GetEndpointURL(BSTR* out) {
    if (!out) return E_POINTER;
    // The caller owns the new BSTR. Before an interface has been looked up the text is empty, and
    // the answer is an empty string with S_OK.
    Lock lock(cs_);
    *out = SysAllocString(AnsiToWide(endpointUrl_).c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ObjectSurrogate::GetNamespace(BSTR* out) {
    if (!out) return E_POINTER;
    Lock lock(cs_);
    *out = SysAllocString(AnsiToWide(namespaceText_).c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ObjectSurrogate::CreateInstance(GUID* rclsid, GUID* riid, IUnknown** ppvObject) {
    if (!rclsid || !riid || !ppvObject) return E_POINTER;
    try {
        {
            Lock lock(cs_);
            clsid_ = *rclsid;
        }
        HRESULT hr = QueryInterface(*riid, reinterpret_cast<void**>(ppvObject));
        if (FAILED(hr)) DebugLineHr("COM error in ISoapControl::CreateInstance %#08x\n", hr);
        return hr;
    } catch (...) {
        DebugLine("Unexpected application error in ISoapControl::CreateInstance\n");
        return E_UNEXPECTED;
    }
}

STDMETHODIMP ObjectSurrogate::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_ISoapControl || riid == IID_IUnknown) {
        *ppv = static_cast<ISoapControl*>(this);
        AddRef();
        return S_OK;
    }
    if (riid == IID_ISupportErrorInfo) {
        *ppv = static_cast<ISupportErrorInfo*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return Reported("COM error in object QueryInterface %#08x\n",
                    "Unexpected application error in object QueryInterface\n", [&]() -> HRESULT {
                        InterfaceSurrogate* s = nullptr;
                        if (riid == IID_IDispatch) {
                            Check(FindOrMakeSurrogate(DefaultInterfaceId(), &s));
                            if (!s->dual && !s->dispatchOnly) {
                                s->AsUnknown()->Release();
                                return E_NOINTERFACE;
                            }
                        } else {
                            Check(FindOrMakeSurrogate(riid, &s));
                        }
                        *ppv = s;
                        return S_OK;
                    });
}

STDMETHODIMP ObjectSurrogate::InterfaceSupportsErrorInfo(REFIID riid) {
    Lock lock(cs_);
    for (const auto& e : interfaces_)
        if (e && e->iid == riid) return S_OK;
    return S_FALSE;
}

HRESULT ObjectSurrogate::FindOrMakeSurrogate(REFIID riid, InterfaceSurrogate** out) {
    Lock lock(cs_);
    ComPtr<ISOAPCatalog> catalog;
    Check(
        CoCreateInstance(CLSID_SOAPCat, nullptr, CLSCTX_ALL, IID_ISOAPCatalog, catalog.PutVoid()));
    Bstr clsidText(GuidText(clsid_));
    Bstr iidText(GuidText(riid));
    const Bstr tlbFile = CataloguedTypeLibrary(catalog.Get(), clsidText, iidText);
    LoadLibraryOnce(tlbFile);
    InterfaceSurrogate* s = SurrogateFor(riid, CallableSlots(riid));
    ReadEndpoint(catalog.Get(), clsidText, iidText);
    catalog.Reset();
    HandOut(s);
    *out = s;
    return S_OK;
}

void ObjectSurrogate::LoadLibraryOnce(const Bstr& tlbFile) {
    if (!typeLibrary_) Check(LoadTypeLibraryRegisteringAbsent(tlbFile.Get(), typeLibrary_.Put()));
}

IID ObjectSurrogate::DefaultInterfaceId() {
    Lock lock(cs_);
    if (!typeLibrary_) {
        ComPtr<ISOAPCatalog> catalog;
        Check(CoCreateInstance(CLSID_SOAPCat, nullptr, CLSCTX_ALL, IID_ISOAPCatalog,
                               catalog.PutVoid()));
        Bstr tlbFile;
        const HRESULT hr = catalog->GetTLBFile(Bstr(GuidText(clsid_)).Get(), tlbFile.Put());
        Check(hr);
        if (hr != S_OK) throw HResultError(E_NOINTERFACE);
        LoadLibraryOnce(tlbFile);
    }
    IID iid;
    Check(DefaultInterface(typeLibrary_.Get(), clsid_, &iid));
    return iid;
}

Bstr ObjectSurrogate::CataloguedTypeLibrary(ISOAPCatalog* catalog, const Bstr& clsidText,
                                            const Bstr& iidText) {
    Variant remote = RemoteFlag();
    HRESULT hr = catalog->IsRegisteredInterface(clsidText.Get(), iidText.Get(), *remote.Get());
    Check(hr);
    if (hr != S_OK) throw HResultError(E_NOINTERFACE);
    Bstr tlbFile;
    hr = catalog->GetTLBFile(clsidText.Get(), tlbFile.Put());
    Check(hr);
    if (hr != S_OK) throw HResultError(E_NOINTERFACE);
    return tlbFile;
}

SlotSizes ObjectSurrogate::CallableSlots(REFIID riid) {
    // An interface the type library lacks, or one with more methods than there are thunks,
    // could be handed out but never called: refuse it here.
    ComPtr<ITypeInfo> view;
    // A dispinterface without a vtable of its own has IDispatch's, its base's.
    ComPtr<ITypeInfo> dispinterface;
    HREFTYPE base;
    if (SUCCEEDED(PureDispinterfaceInfo(typeLibrary_.Get(), riid, dispinterface.Put()))) {
        Check(dispinterface->GetRefTypeOfImplType(0, &base));
        Check(dispinterface->GetRefTypeInfo(base, view.Put()));
    } else {
        Check(VtableTypeInfo(typeLibrary_.Get(), riid, view.Put()));
    }
    SlotSizes sizes;
    Check(ComputeSlotSizes(view.Get(), sizes));
    return sizes;
}

InterfaceSurrogate* ObjectSurrogate::SurrogateFor(REFIID riid, const SlotSizes& sizes) {
    for (auto& e : interfaces_)
        if (e && e->iid == riid) return e->surrogate.get();
    auto slot =
        std::find_if(interfaces_.begin(), interfaces_.end(), [](const auto& e) { return !e; });
    if (slot == interfaces_.end()) throw HResultError(E_UNEXPECTED, "all interface slots taken");
    std::unique_ptr<InterfaceEntry> entry(new (std::nothrow) InterfaceEntry);
    if (!entry) throw HResultError(E_OUTOFMEMORY);
    entry->iid = riid;
    entry->surrogate.reset(new (std::nothrow)
                               InterfaceSurrogate(this, clsid_, riid, typeLibrary_.Get(), sizes));
    if (!entry->surrogate) throw HResultError(E_OUTOFMEMORY);
    InterfaceSurrogate* s = entry->surrogate.get();
    *slot = std::move(entry);
    return s;
}

void ObjectSurrogate::ReadEndpoint(ISOAPCatalog* catalog, const Bstr& clsidText,
                                   const Bstr& iidText) {
    Variant remote = RemoteFlag();
    Bstr url;
    if (catalog->GetEndpointURL(clsidText.Get(), iidText.Get(), *remote.Get(), url.Put()) == S_OK)
        endpointUrl_ = FitField(url.Str());
    Bstr ns;
    if (catalog->GetNamespace(clsidText.Get(), iidText.Get(), *remote.Get(), ns.Put()) == S_OK)
        namespaceText_ = FitField(ns.Str());
}

void ObjectSurrogate::HandOut(InterfaceSurrogate* s) {
    Check(s->InitializeSerializer());
    if (InterlockedIncrement(&s->refCount) == 1) {
        ModuleAddRef();
        HoldForInterface();
    }
}

void ObjectSurrogate::InterfaceReleased(InterfaceSurrogate* surrogate) {
    {
        // The lock ends with this block, before Release: that call may delete the object, and cs_
        // with it.
        Lock lock(cs_);
        // Handed out again between its last release and now: it stays, but the module
        // reference of the earlier use still goes back.
        if (InterlockedCompareExchange(&surrogate->refCount, 0, 0) == 0) {
            for (auto& e : interfaces_) {
                if (e && e->surrogate.get() == surrogate) {
                    // Destroys the surrogate too, so the pointer passed in is dead from here on.
                    e.reset();
                    break;
                }
            }
        }
    }
    Release();  // the module reference and the hold of that use
}

}  // namespace quenby::surrogate
