// IsRegisteredInterface calls per second on catalogs of 10, 1,000 and 10,000 entries; then,
// on the 10-entry file once it has settled (its parse kept), what the web-server extension's
// served-entry lookup costs against the three operations it stands for.
// Registers Tallbook.dll, points the catalog at a file of its own, restores the setting.
#include "microseconds_each.h"
#include "file_identity.h"
#include "machine_settings.h"
#include "com_owners.h"
#include "served_entry.h"
#include "soap_catalog.h"
#include "wine_test.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace quenby;
using namespace quenby::test;

namespace {

using quenby::kCatalogFileKey;
// Shared by all entries, so the CLSID alone tells one entry from another.
const char kIid[] = "{11111111-2222-3333-4444-555555555555}";

// The index becomes the first CLSID group as eight hex digits, so each entry is distinct and can
// be named again later: 9 gives {00000009-...} and 9999 gives {0000270F-...}.
std::string Entry(int i) {
    char clsid[64];
    snprintf(clsid, sizeof clsid, "{%08X-0000-0000-0000-000000000000}", i);
    return std::string("<Object CLSID=\"") + clsid + "\"><Interface IID=\"" + kIid +
           "\" isOutgoing=\"true\"><EndpointURL>http://host/soap</EndpointURL></Interface>"
           "<TLB>C:\\libs\\x.tlb</TLB></Object>";
}

// Repeats one lookup for two seconds or 100,000 calls, whichever ends first. The division uses the
// time that really passed, so an early stop still gives a rate: 100,000 calls in half a second
// give 200,000. An answer other than S_OK returns -1, which main prints in place of a rate.
double CallsPerSecond(ISOAPCatalog* cat, int entries) {
    // The last entry: every lookup walks the whole root.
    char clsid[64];
    // Must match the text Entry builds, or the lookup finds no such object.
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

// Microseconds per served-entry question, asked in one operation and as three.
void ServedEntryCost(ISOAPCatalog* cat, const std::wstring& file) {
    // Waits up to ten seconds, in steps of 100 ms, until the file just written yields an identity;
    // the measurement goes ahead even if none comes.
    for (int i = 0; i < 100 && !FileIdentity::Of(file); ++i) Sleep(100);
    ComPtr<IServedEntry> entry;
    if (FAILED(cat->QueryInterface(__uuidof(IServedEntry), entry.PutVoid()))) return;
    // The CLSID of index 9, the last of ten entries, which is why main calls this for the 10-entry
    // file alone.
    Bstr c = Bstr::FromAnsi("{00000009-0000-0000-0000-000000000000}"), iid = Bstr::FromAnsi(kIid);
    Variant yes = Variant::FromBool(true);
    // Both ways declare the path inside the timed call, so each bears the cost of its string. A
    // wrong answer aborts, since timing failed lookups would mean nothing.
    const double one = MicrosecondsEach(200000, [&] {
        Bstr path;
        if (entry->FindServedEntry(c.Get(), iid.Get(), *yes.Get(), path.Put()) != S_OK)
            std::abort();
    });
    const double three = MicrosecondsEach(200000, [&] {
        Bstr path;
        if (cat->IsRegisteredObject(c.Get()) != S_OK ||
            cat->IsRegisteredInterface(c.Get(), iid.Get(), *yes.Get()) != S_OK ||
            cat->GetTLBFile(c.Get(), path.Put()) != S_OK)
            std::abort();
    });
    printf(
        "served entry of a settled 10-entry file: FindServedEntry %.2f us; "
        "IsRegisteredObject + IsRegisteredInterface + GetTLBFile %.2f us\n",
        one, three);
}

}  // namespace

int main() {
    if (RegisterServer(BinPath(L"Tallbook.dll")) != 0) {
        fprintf(stderr, "cannot register Tallbook.dll\n");
        return 1;
    }
    ComInit com;
    // Read before the loop overwrites the setting, so that it can be put back at the end.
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
            if (entries == 10) ServedEntryCost(cat.Get(), file);
        }
    }
    // Reached after a failed creation too, because the loop breaks instead of returning. Without
    // an earlier value the key is removed, so that it does not go on naming a file of this run.
    if (saved)
        SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogFileKey, *saved);
    else
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kCatalogFileKey);
    return result;
}
