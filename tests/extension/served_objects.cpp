/*
 * Prepares the registry and a catalog file for tests that serve COM objects, then edits the
 * catalog through its own COM class. The constructor has to finish first, since it names the
 * catalog file and registers the servers. The other methods report failure as an HRESULT, while
 * the constructor throws.
 */
#include "served_objects.h"

#include "com_owners.h"
#include "served_entry.h"
#include "soap_catalog.h"
#include "text_conversion.h"

#include <stdexcept>

namespace quenby::test {
namespace {
const CLSID kCatalog = {
    0xCD12406E, 0xE92A, 0x11D3, {0x87, 0xC0, 0x20, 0x61, 0x0C, 0xC1, 0xFF, 0xFF}};
const wchar_t kCatalogKey[] = L"Software\\Quenby\\SOAP\\CatalogFile";
}  // namespace

std::wstring FixtureTypeLibrary() { return PORTICO_FIXTURE_TLB; }

// catalogFile_ is made from dir_, so dir_ must stay declared before it in the class.
ServedObjects::ServedObjects() : catalogFile_(dir_.File(L"catalog.xml")) {
    // The file gets a root element with no entries, so each test starts from an empty catalog.
    WriteFileBytes(catalogFile_, "<Catalog/>");
    SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogKey, catalogFile_);
    for (const wchar_t* dll : {L"Quillery.dll", L"Tallbook.dll", L"PorticoFixture.dll"})
        if (RegisterServer(BinPath(dll)) != 0)
            throw std::runtime_error("cannot register " + WideToAnsi(dll));
}

ServedObjects::~ServedObjects() = default;

// Changes an entry through a second interface of the catalog object. A failure to create the
// object or to get that interface is returned before anything is changed.
HRESULT ServedObjects::SetLifetime(const std::wstring& clsid, const std::wstring& iid,
                                   long lifetime) {
    ComPtr<ISOAPCatalog> catalog;
    ComPtr<IServedLifetime> lifetimes;
    HRESULT hr =
        CoCreateInstance(kCatalog, nullptr, CLSCTX_ALL, IID_ISOAPCatalog, catalog.PutVoid());
    if (SUCCEEDED(hr)) hr = catalog->QueryInterface(__uuidof(IServedLifetime), lifetimes.PutVoid());
    if (FAILED(hr)) return hr;
    Bstr cl(clsid), ii(iid);
    return lifetimes->PutLifetime(cl.Get(), ii.Get(), lifetime);
}

HRESULT ServedObjects::Catalogue(const std::wstring& clsid, const std::wstring& iid,
                                 const std::wstring& typeLibrary, bool isRemote) {
    ComPtr<ISOAPCatalog> catalog;
    HRESULT hr = CoCreateInstance(kCatalog, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ISOAPCatalog),
                                  catalog.PutVoid());
    if (FAILED(hr)) return hr;
    Bstr c(clsid), i(iid), t(typeLibrary);
    Variant remote = Variant::FromBool(isRemote);
    return catalog->Add2(c.Get(), i.Get(), t.Get(), *remote.Get());
}

// The server's path is also passed as the type library. The default isRemote of false makes the
// entry a served one.
HRESULT ServedObjects::ServeSampleCalculator() {
    const std::wstring samples = BinPath(L"SampleObjects.dll");
    if (RegisterServer(samples) != 0) return E_FAIL;
    return Catalogue(L"{8F5C33CB-7935-411D-8B70-B104DDD372AF}",
                     L"{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}", samples);
}

}  // namespace quenby::test
