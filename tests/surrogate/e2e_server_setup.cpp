// Prepares the server machine of the end-to-end tests: the encoder, the catalog and the
// sample objects and the value probe registered, and their interfaces catalogued as served.
#include "raii.h"
#include "sample_objects.h"
#include "soap_catalog.h"
#include "value_probe.h"
#include "wine_test.h"

#include <cstdio>

using namespace quenby;
using namespace quenby::test;

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_server_setup <catalog file>\n");
        return 1;
    }
    for (const wchar_t* dll :
         {L"Quillery.dll", L"Tallbook.dll", L"SampleObjects.dll", L"ValueProbe.dll"}) {
        if (RegisterServer(BinPath(dll)) != 0) {
            std::fprintf(stderr, "cannot register %ls\n", dll);
            return 1;
        }
    }
    WriteFileBytes(argv[1], "<Catalog/>");
    SetRegistryDefault(HKEY_LOCAL_MACHINE, L"Software\\Quenby\\SOAP\\CatalogFile", argv[1]);
    ComInit com;
    ComPtr<ISOAPCatalog> catalog;
    HRESULT hr =
        CoCreateInstance(CLSID_SOAPCat, nullptr, CLSCTX_ALL, IID_ISOAPCatalog, catalog.PutVoid());
    if (FAILED(hr)) {
        std::fprintf(stderr, "no catalog: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 1;
    }
    struct Entry {
        REFCLSID clsid;
        REFIID iid;
        const wchar_t* server;
    };
    const Entry served[] = {{CLSID_Calculator, IID_ICalculator, L"SampleObjects.dll"},
                            {CLSID_Calculator, IID_IStatistics, L"SampleObjects.dll"},
                            {CLSID_ValueProbe, IID_IValueProbe, L"ValueProbe.dll"},
                            {CLSID_AutomationProbe, IID_IAutomationProbe, L"ValueProbe.dll"}};
    Variant isRemote = Variant::FromBool(false);
    for (const auto& e : served) {
        wchar_t c[40], i[40];
        StringFromGUID2(e.clsid, c, 40);
        StringFromGUID2(e.iid, i, 40);
        Bstr tlb(BinPath(e.server));
        hr = catalog->Add2(Bstr(c).Get(), Bstr(i).Get(), tlb.Get(), *isRemote.Get());
        if (FAILED(hr)) {
            std::fprintf(stderr, "Add2 failed: 0x%08lx\n", static_cast<unsigned long>(hr));
            return 1;
        }
    }
    return 0;
}
