// IsRegisteredInterface calls per second on catalogs of 10, 1,000 and 10,000 entries.
// Registers Tallbook.dll, points the catalog at a file of its own, restores the setting.
#include "machine_settings.h"
#include "raii.h"
#include "soap_catalog.h"
#include "wine_test.h"

#include <cstdio>
#include <string>

using namespace quenby;
using namespace quenby::test;

namespace {

using quenby::kCatalogFileKey;
const char kIid[] = "{11111111-2222-3333-4444-555555555555}";

std::string Entry(int i) {
    char clsid[64];
    snprintf(clsid, sizeof clsid, "{%08X-0000-0000-0000-000000000000}", i);
    return std::string("<Object CLSID=\"") + clsid + "\"><Interface IID=\"" + kIid +
           "\" isOutgoing=\"true\"><EndpointURL>http://host/soap</EndpointURL></Interface>"
           "<TLB>C:\\libs\\x.tlb</TLB></Object>";
}

double CallsPerSecond(ISOAPCatalog* cat, int entries) {
    // The last entry: every lookup walks the whole root.
    char clsid[64];
    snprintf(clsid, sizeof clsid, "{%08X-0000-0000-0000-000000000000}", entries - 1);
    Bstr c = Bstr::FromAnsi(clsid), iid = Bstr::FromAnsi(kIid);
    Variant yes = Variant::FromBool(true);
    LARGE_INTEGER freq, start, now;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    long calls = 0;
    do {
        if (cat->IsRegisteredInterface(c.Get(), iid.Get(), *yes.Get()) != S_OK) return -1;
        ++calls;
        QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < freq.QuadPart * 2 && calls < 100000);
    return calls * static_cast<double>(freq.QuadPart) /
           static_cast<double>(now.QuadPart - start.QuadPart);
}

}  // namespace

int main() {
    if (RegisterServer(BinPath(L"Tallbook.dll")) != 0) {
        fprintf(stderr, "cannot register Tallbook.dll\n");
        return 1;
    }
    ComInit com;
    auto saved = ReadRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogFileKey);
    int result = 0;
    {
        TempDir dir;
        printf("IsRegisteredInterface, entry last in the file\n");
        for (int entries : {10, 1000, 10000}) {
            std::string text = "<Catalog>";
            for (int i = 0; i < entries; ++i) text += Entry(i);
            text += "</Catalog>";
            const std::wstring file = dir.File(L"catalog" + std::to_wstring(entries) + L".xml");
            WriteFileBytes(file, text);
            SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogFileKey, file);
            ComPtr<ISOAPCatalog> cat;
            if (FAILED(cat.CreateInstance(CLSID_SOAPCat))) {
                result = 1;
                break;
            }
            double rate = CallsPerSecond(cat.Get(), entries);
            printf("%6d entries (%7zu bytes): %10.1f calls/s\n", entries, text.size(), rate);
        }
    }
    if (saved)
        SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogFileKey, *saved);
    else
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kCatalogFileKey);
    return result;
}
