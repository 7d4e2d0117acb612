#include "class_factory.h"

#include "diagnostics.h"
#include "module_state.h"
#include "object_surrogate.h"
#include "com_owners.h"
#include "errors.h"
#include "system_owners.h"

#include <soap_catalog.h>
#include <soap_control.h>

#include <memory>
#include <new>

namespace quenby::surrogate {

namespace {

struct ClassObjectRecord {
    GUID clsid;
    GUID reserved;
    std::unique_ptr<SurrogateClassFactory> classObject;
};

constexpr int kTableSlots = 8;
ClassObjectRecord* g_table[kTableSlots] = {};
CriticalSection& TableLock() {
    static CriticalSection cs;
    return cs;
}

// S_OK when the catalog lists the class; S_FALSE when not; a failure as it came.
HRESULT AskCatalog(REFCLSID rclsid) {
    ComPtr<ISOAPCatalog> catalog;
    HRESULT hr =
        CoCreateInstance(CLSID_SOAPCat, nullptr, CLSCTX_ALL, IID_ISOAPCatalog, catalog.PutVoid());
    if (FAILED(hr)) return hr;
    Bstr text(GuidText(rclsid));
    return catalog->IsRegisteredObject(text.Get());
}

}  // namespace

STDMETHODIMP SurrogateClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IClassFactory && riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

// The 2 returned here and the 1 from Release are constants: no count is kept per factory, so
// neither tells how many references are out, and Release never deletes.
STDMETHODIMP_(ULONG) SurrogateClassFactory::AddRef() {
    ModuleAddRef();
    return 2;
}

STDMETHODIMP_(ULONG) SurrogateClassFactory::Release() {
    ModuleRelease();
    return 1;
}

STDMETHODIMP SurrogateClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ObjectSurrogate* object = new (std::nothrow) ObjectSurrogate(clsid_);
    if (!object) return E_OUTOFMEMORY;
    // Holds the object across QueryInterface. After the Release below, only the reference that a
    // successful QueryInterface gave the client is left.
    object->AddRef();
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

STDMETHODIMP SurrogateClassFactory::LockServer(BOOL lock) {
    if (lock)
        ModuleAddRef();
    else
        ModuleRelease();
    return S_OK;
}

// Whatever fails while the class object is found is reported, and the class is not available.
struct ClassObjectBoundary {
    ReportingBoundary report{"COM error obtaining class factory%#08x\n",
                             "Unexpected application error obtaining class factory\n"};
    HRESULT Raised(const HResultError& e) const {
        report.Raised(e);
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    HRESULT OutOfMemory() const { return Other(); }
    HRESULT Other() const {
        report.Other();
        return CLASS_E_CLASSNOTAVAILABLE;
    }
};

HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return Guarded(
        [&]() -> HRESULT {
            // The catalog is asked on every request, before the table is searched, so an earlier
            // record does not admit a class that has since left the catalog.
            if (rclsid != CLSID_Callward) {
                HRESULT hr = AskCatalog(rclsid);
                Check(hr);
                // S_FALSE is a success code and passes Check; this comparison is what turns away
                // an unlisted class.
                if (hr != S_OK) return CLASS_E_CLASSNOTAVAILABLE;
            }
            SurrogateClassFactory* factory = nullptr;
            {
                Lock lock(TableLock());
                // A class keeps its one record: clients may create its objects any number of times.
                for (ClassObjectRecord* r : g_table)
                    if (r && r->clsid == rclsid) factory = r->classObject.get();
                if (!factory) {
                    int free = -1;
                    for (int i = 0; i < kTableSlots && free < 0; ++i)
                        if (!g_table[i]) free = i;
                    // Slots are not reused for another class: once eight CLSIDs have records, a
                    // ninth is refused while those eight stay available.
                    if (free < 0) return CLASS_E_CLASSNOTAVAILABLE;
                    auto record = std::make_unique<ClassObjectRecord>();
                    record->clsid = rclsid;
                    record->reserved = GUID_NULL;
                    record->classObject = std::make_unique<SurrogateClassFactory>(rclsid);
                    factory = record->classObject.get();
                    // Stored last, when both allocations have succeeded; an exception earlier
                    // frees the partial record and leaves the slot empty.
                    g_table[free] = record.release();
                }
            }
            return factory->QueryInterface(riid, ppv);
        },
        ClassObjectBoundary());
}

void FreeClassObjectTable() {
    for (ClassObjectRecord*& r : g_table) {
        delete r;
        r = nullptr;
    }
}

}  // namespace quenby::surrogate
