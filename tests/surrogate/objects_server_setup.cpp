// Prepares the server machine of the objects tests: the encoder, the catalog and the state
// keeper registered; the tallies' interfaces served per client object, the watch per
// request; a short lease and a small bound, so that the tests can reach both.
#include "com_server.h"
#include "machine_settings.h"
#include "com_owners.h"
#include "served_entry.h"
#include "soap_catalog.h"
#include "state_keeper.h"
#include "wine_test.h"

#include <cstdio>

using namespace quenby;
using namespace quenby::test;

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: objects_server_setup <catalog file> <lease ms> <limit>\n");
        return 1;
    }
    for (const wchar_t* dll : {L"Quillery.dll", L"Tallbook.dll", L"StateKeeper.dll"}) {
        if (RegisterServer(BinPath(dll)) != 0) {
            std::fprintf(stderr, "cannot register %ls\n", dll);
            return 1;
        }
    }
    WriteFileBytes(argv[1], "<Catalog/>");
    SetRegistryDefault(HKEY_LOCAL_MACHINE, L"Software\\Quenby\\SOAP\\CatalogFile", argv[1]);
    SetRegistryDword(HKEY_LOCAL_MACHINE, kServerSettingsKey, kObjectLeaseValue,
                     static_cast<DWORD>(_wtoi(argv[2])));
    SetRegistryDword(HKEY_LOCAL_MACHINE, kServerSettingsKey, kObjectLimitValue,
                     static_cast<DWORD>(_wtoi(argv[3])));
    ComInit com;
    ComPtr<ISOAPCatalog> catalog;
    HRESULT hr =
        CoCreateInstance(CLSID_SOAPCat, nullptr, CLSCTX_ALL, IID_ISOAPCatalog, catalog.PutVoid());
    ComPtr<IServedLifetime> lifetimes;
    if (SUCCEEDED(hr)) hr = catalog->QueryInterface(__uuidof(IServedLifetime), lifetimes.PutVoid());
    if (FAILED(hr)) {
        std::fprintf(stderr, "no catalog: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 1;
    }
    struct Entry {
        REFCLSID clsid;
        REFIID iid;
        bool perObject;
    };
    const Entry served[] = {{CLSID_Tally, IID_ITally, true},
                            {CLSID_Tally, IID_INamed, true},
                            {CLSID_ApartmentTally, IID_ITally, true},
                            {CLSID_ApartmentTally, IID_INamed, true},
                            {CLSID_TallyWatch, IID_ITallyWatch, false}};
    Variant isRemote = Variant::FromBool(false);
    Bstr tlb(BinPath(L"StateKeeper.dll"));
    for (const auto& e : served) {
        Bstr c(com::GuidText(e.clsid)), i(com::GuidText(e.iid));
        hr = catalog->Add2(c.Get(), i.Get(), tlb.Get(), *isRemote.Get());
        if (SUCCEEDED(hr) && e.perObject)
            hr = lifetimes->PutLifetime(c.Get(), i.Get(), ServedPerObject);
        if (hr != S_OK) {
            std::fprintf(stderr, "catalog entry: 0x%08lx\n", static_cast<unsigned long>(hr));
            return 1;
        }
    }
    return 0;
}
