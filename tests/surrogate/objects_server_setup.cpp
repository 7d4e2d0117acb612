// Prepares the server machine of the objects tests: the encoder, the catalog and the state
// keeper registered; the tallies' interfaces and the platform's regular expression served
// per client object, the watch per request; a short lease and a small bound, so that the tests can
// reach both.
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
        const wchar_t* tlb;
    };
    // The platform's regular expression, whose type library is its module's third type
    // library resource; the registry's entry for it loses the index once a library load
    // registers it again, so it is not looked up there.
    const CLSID regExp = {
        0x3F4DACA4, 0x160D, 0x11D2, {0xA8, 0xE9, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F}};
    const IID regExp2 = {
        0x3F4DACB0, 0x160D, 0x11D2, {0xA8, 0xE9, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F}};
    wchar_t system[MAX_PATH];
    if (GetSystemDirectoryW(system, MAX_PATH) == 0) {
        std::fprintf(stderr, "no system directory\n");
        return 1;
    }
    const Bstr regExpTlb(std::wstring(system) + L"\\vbscript.dll\\3");
    const std::wstring keeper = BinPath(L"StateKeeper.dll");
    const Entry served[] = {{CLSID_Tally, IID_ITally, true, keeper.c_str()},
                            {CLSID_Tally, IID_INamed, true, keeper.c_str()},
                            {CLSID_ApartmentTally, IID_ITally, true, keeper.c_str()},
                            {CLSID_ApartmentTally, IID_INamed, true, keeper.c_str()},
                            {CLSID_TallyWatch, IID_ITallyWatch, false, keeper.c_str()},
                            {regExp, regExp2, true, regExpTlb.Get()}};
    Variant isRemote = Variant::FromBool(false);
    for (const auto& e : served) {
        Bstr c(com::GuidText(e.clsid)), i(com::GuidText(e.iid)), tlb(e.tlb);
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
