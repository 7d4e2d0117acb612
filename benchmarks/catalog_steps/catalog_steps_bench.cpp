// What one catalog operation's steps cost: the DOM document creation, loading the catalog
// file by path, reading it and parsing its text, the registry read and the machine mutex.
#include "machine_settings.h"
#include "../microseconds_each.h"
#include "com_owners.h"
#include "memory_stream.h"
#include "system_owners.h"
#include "text_conversion.h"
#include "wine_test.h"
#include "xml_dom.h"

#include <cstdio>
#include <string>

using namespace quenby;
using namespace quenby::test;

namespace {

// Entries differ only in the first CLSID group, the index in hex, so the text grows in step with
// the count and parse times for 10 and 1,000 entries can be compared.
std::string Catalog(int entries) {
    std::string text = "<Catalog>";
    for (int i = 0; i < entries; ++i) {
        char clsid[64];
        snprintf(clsid, sizeof clsid, "{%08X-0000-0000-0000-000000000000}", i);
        text += std::string("<Object CLSID=\"") + clsid +
                "\"><Interface IID=\"{11111111-2222-3333-4444-555555555555}\" "
                "isOutgoing=\"true\"><EndpointURL>http://host/soap</EndpointURL></Interface>"
                "<TLB>C:\\libs\\x.tlb</TLB></Object>";
    }
    return text + "</Catalog>";
}

// Reads the whole file in one call into a string of the file's size, then widens it for loadXML.
// Converting as ANSI loses nothing here because Catalog writes plain ASCII.
std::wstring ReadText(const std::wstring& path) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    std::string bytes(GetFileSize(file.Get(), nullptr), '\0');
    DWORD got = 0;
    ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
    return AnsiToWide(bytes);
}

// The file's bytes as a stream, so that the DOM decodes them as it decodes a file.
bool LoadFromStream(IXMLDOMDocument* doc, const std::wstring& path) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    ULARGE_INTEGER size = {};
    size.LowPart = GetFileSize(file.Get(), nullptr);
    ComPtr<IStream> stream = NewMemoryStream();
    // Sizing comes first so that the block can hold the whole file. It also has to precede
    // fetching the handle, since growing the stream may reallocate its memory.
    stream->SetSize(size);
    HGLOBAL block = nullptr;
    GetHGlobalFromStream(stream.Get(), &block);
    DWORD got = 0;
    // The bytes go straight into the stream's memory, which saves a copy. Nothing is written
    // through the stream itself, so its position does not move and load starts at the first byte.
    ReadFile(file.Get(), GlobalLock(block), size.LowPart, &got, nullptr);
    GlobalUnlock(block);
    Variant source;
    source->vt = VT_UNKNOWN;
    source->punkVal = stream.Get();
    // The variant releases the pointer it holds when it is destroyed, and so does the ComPtr; this
    // extra reference pays for the second release.
    stream->AddRef();
    VARIANT_BOOL ok = VARIANT_FALSE;
    // A document that does not parse can come back as S_FALSE, which SUCCEEDED would accept, so
    // both the exact code and the flag are tested.
    return doc->load(*source.Get(), &ok) == S_OK && ok == VARIANT_TRUE;
}

}  // namespace

int main() {
    ComInit com;
    TempDir dir;
    for (int entries : {10, 1000}) {
        const std::wstring file = dir.File(L"catalog" + std::to_wstring(entries) + L".xml");
        WriteFileBytes(file, Catalog(entries));
        printf("%d entries\n", entries);
        // The load figures below each include making a document; subtract this one to see the load
        // alone.
        printf("  new DOM document          %9.1f us\n",
               MicrosecondsEach(100000, [] { xml::NewDocument(); }));
        printf("  new document + load(path)  %9.1f us\n", MicrosecondsEach(100000, [&] {
                   auto doc = xml::NewDocument();
                   xml::LoadFile(doc.Get(), file);
               }));
        // Times ReadText whole, with the opening, the sizing and the widening, so it is the file's
        // share of the loadXML figure.
        printf("  ReadFile only              %9.1f us\n",
               MicrosecondsEach(100000, [&] { ReadText(file); }));
        printf("  new document + ReadFile + load(stream) %9.1f us\n", MicrosecondsEach(100000, [&] {
                   auto doc = xml::NewDocument();
                   if (!LoadFromStream(doc.Get(), file)) printf("stream load failed\n");
               }));
        printf("  new document + ReadFile + loadXML %9.1f us\n", MicrosecondsEach(100000, [&] {
                   auto doc = xml::NewDocument();
                   xml::LoadText(doc.Get(), ReadText(file));
               }));
    }
    printf("registry open + read        %9.1f us\n", MicrosecondsEach(100000, [] {
               HKEY key = nullptr;
               if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, quenby::kCatalogFileKeyA, 0, KEY_READ, &key) ==
                   ERROR_SUCCESS)
                   RegCloseKey(key);
           }));
    // The mutex is created unowned, so the wait is what takes it. The handle closes at the end of
    // each round, so the named object is made anew each time unless something else holds it open.
    printf("named mutex create+wait+release %9.1f us\n", MicrosecondsEach(100000, [] {
               Handle m(CreateMutexW(nullptr, FALSE, L"Global\\Quenby.Bench.Mutex"));
               WaitForSingleObject(m.Get(), INFINITE);
               ReleaseMutex(m.Get());
           }));
    return 0;
}
