#include "bench_machine.h"

#include "com_owners.h"
#include "machine_settings.h"
#include "soap_catalog.h"
#include "system_owners.h"
#include "wine_test.h"

#include <cstdio>
#include <cstdlib>

namespace quenby::bench {

namespace {

std::wstring Text(REFGUID g) {
    // A GUID in braces takes 38 characters and its NUL one more, so 40 is enough.
    wchar_t b[40];
    StringFromGUID2(g, b, 40);
    return b;
}

}  // namespace

std::wstring LocalUrl(unsigned short port, const wchar_t* path) {
    return L"http://" + quenby::test::LocalAddress(port) + path;
}

bool SetUpClientMachine(const std::wstring& catalogFile, const std::wstring& calcUrl,
                        const std::wstring& statsUrl) {
    using namespace quenby::test;
    for (const wchar_t* dll :
         {L"Quillery.dll", L"Tallbook.dll", L"Callward.dll", L"SampleObjects.dll"}) {
        if (RegisterServer(BinPath(dll)) != 0) {
            std::printf("cannot register %ls\n", dll);
            return false;
        }
    }
    const std::wstring soap = quenby::kSettingsRoot;
    WriteFileBytes(catalogFile, "<Catalog/>");
    SetRegistryDefault(HKEY_LOCAL_MACHINE, soap + L"\\CatalogFile", catalogFile);
    for (const wchar_t* k : {L"\\HttpRequestFile", L"\\HttpResponseFile", L"\\Settings"}) {
        // Deleting before creating leaves each key empty, with no values from an earlier run.
        // ResponseTimeout must be written after this loop, since its key is one of those deleted.
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, soap + k);
        RegKey key;
        key.Create(HKEY_LOCAL_MACHINE, (soap + k).c_str());
    }
    SetRegistryDword(HKEY_LOCAL_MACHINE, soap + L"\\Settings", L"ResponseTimeout", 30000);
    ComPtr<ISOAPCatalog> c;
    if (FAILED(CoCreateInstance(CLSID_SOAPCat, nullptr, CLSCTX_ALL, IID_ISOAPCatalog, c.PutVoid())))
        return false;
    Bstr cl(Text(CLSID_Calculator)), ii(Text(IID_ICalculator)), tlb(BinPath(L"SampleObjects.dll"));
    // ICalculator is entered twice, for local and for remote use; IStatistics below is entered for
    // remote use alone. The URLs and namespaces are then set on the remote entries.
    for (bool remote : {false, true}) {
        Variant dir = Variant::FromBool(remote);
        if (FAILED(c->Add2(cl.Get(), ii.Get(), tlb.Get(), *dir.Get()))) return false;
    }
    Bstr stats(Text(IID_IStatistics));
    Variant remote = Variant::FromBool(true);
    if (FAILED(c->Add2(cl.Get(), stats.Get(), tlb.Get(), *remote.Get()))) return false;
    Bstr url(calcUrl), statsAt(statsUrl), ns(L"m::Calc");
    return SUCCEEDED(c->PutEndpointURL(cl.Get(), ii.Get(), *remote.Get(), url.Get())) &&
           SUCCEEDED(c->PutNamespace(cl.Get(), ii.Get(), *remote.Get(), ns.Get())) &&
           SUCCEEDED(c->PutEndpointURL(cl.Get(), stats.Get(), *remote.Get(), statsAt.Get())) &&
           SUCCEEDED(c->PutNamespace(cl.Get(), stats.Get(), *remote.Get(), ns.Get()));
}

LARGE_INTEGER Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    // At 10,000,000 ticks per second, a difference of 25,000,000 ticks gives 2.5 seconds.
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(f.QuadPart);
}

}  // namespace quenby::bench
