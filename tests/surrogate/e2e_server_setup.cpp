// Prepares the server machine of the end-to-end tests: the encoder, the catalog and the
// sample objects, the value probe and Portico's fixture registered, and their interfaces
// catalogued as served.
#include "com_owners.h"
#include "sample_objects.h"
#include "soap_catalog.h"
#include "value_probe.h"
#include "wide_probe.h"
#include "wine_test.h"

#include <cstdio>

using namespace quenby;
using namespace quenby::test;

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_server_setup <catalog file>\n");
        return 1;
    }
    for (const wchar_t* dll : {L"Quillery.dll", L"Tallbook.dll", L"SampleObjects.dll",
                               L"ValueProbe.dll", L"PorticoFixture.dll", L"WideProbe.dll"}) {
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
                            {CLSID_AutomationProbe, IID_IAutomationProbe, L"ValueProbe.dll"},
                            {CLSID_ScriptProbe, IID_IScriptProbe, L"ValueProbe.dll"},
                            {CLSID_VariantProbe, IID_IVariantProbe, L"ValueProbe.dll"},
                            {CLSID_WideProbe, IID_IWideProbe, L"WideProbe.dll"}};
    Variant isRemote = Variant::FromBool(false);
    // Classes of the platform's, not written here, each served from the type library its
    // registration names: the script host's shell object, and the scripting runtime's file
    // system object, whose interface is wider than a surrogate's default table.
    struct PlatformEntry {
        GUID clsid, iid, library;
        const char* name;
    };
    const PlatformEntry platform[] = {
        {{0x72C24DD5, 0xD70A, 0x438B, {0x8A, 0x42, 0x98, 0x42, 0x4B, 0x88, 0xAF, 0xB8}},
         {0x41904400, 0xBE18, 0x11D3, {0xA2, 0x8B, 0x00, 0x10, 0x4B, 0xD3, 0x50, 0x90}},
         {0xF935DC20, 0x1CF0, 0x11D0, {0xAD, 0xB9, 0x00, 0xC0, 0x4F, 0xD5, 0x8A, 0x0B}},
         "shell object"},
        {{0x0D43FE01, 0xF093, 0x11CF, {0x89, 0x40, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x28}},
         {0x2A0B9D10, 0x4B87, 0x11D3, {0xA9, 0x7A, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F}},
         {0x420B2830, 0xE718, 0x11CF, {0x89, 0x3D, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x28}},
         "file system object"},
    };
    for (const PlatformEntry& e : platform) {
        Bstr path;
        wchar_t c[40], i[40];
        StringFromGUID2(e.clsid, c, 40);
        StringFromGUID2(e.iid, i, 40);
        if (FAILED(QueryPathOfRegTypeLib(e.library, 1, 0, 0, path.Put())) ||
            FAILED(catalog->Add2(Bstr(c).Get(), Bstr(i).Get(), path.Get(), *isRemote.Get()))) {
            std::fprintf(stderr, "cannot serve the %s\n", e.name);
            return 1;
        }
    }
    // A class whose only interface is a dispinterface.
    if (FAILED(catalog->Add2(Bstr(L"{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A09}").Get(),
                             Bstr(L"{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A08}").Get(),
                             Bstr(PORTICO_FIXTURE_TLB).Get(), *isRemote.Get()))) {
        std::fprintf(stderr, "cannot serve the dispinterface fixture\n");
        return 1;
    }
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
