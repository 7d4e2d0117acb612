// A second process for the catalog tests. It points the catalog at the given file, creates
// one catalog object and then:
//   add <file> <tag> <count>  adds <count> entries of distinct classes named after <tag>
//   churn <file>              adds and removes one entry for ever, saving each time
// Exit code 0 when every call succeeded, otherwise the first failing HRESULT.
#include "com_owners.h"
#include "errors.h"
#include "system_owners.h"
#include "helper_entries.h"
#include "soap_catalog.h"

#include <string>

using namespace quenby;
using quenby::test::HelperClass;
using quenby::test::kHelperIid;

namespace {

HRESULT PointCatalogAt(const std::wstring& file) {
    RegKey key;
    LONG r = key.Create(HKEY_LOCAL_MACHINE, L"Software\\Quenby\\SOAP\\CatalogFile");
    if (r == ERROR_SUCCESS) r = key.SetString(L"", file);
    return HResultFromWin32(r);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring mode = argv[1];
    ComInit com;
    if (FAILED(com.hr())) return com.hr();
    HRESULT hr = PointCatalogAt(argv[2]);
    if (FAILED(hr)) return hr;
    ComPtr<ISOAPCatalog> catalog;
    hr = catalog.CreateInstance(CLSID_SOAPCat);
    if (FAILED(hr)) return hr;
    Variant remote = Variant::FromBool(true);
    Bstr iid(kHelperIid), tlb(L"C:\\fixtures\\churn.tlb");

    if (mode == L"add" && argc == 5) {
        const std::wstring tag = argv[3];
        const int count = _wtoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            Bstr clsid(HelperClass(tag, i));
            hr = catalog->Add2(clsid.Get(), iid.Get(), tlb.Get(), *remote.Get());
            if (FAILED(hr)) return hr;
        }
        return 0;
    }
    if (mode == L"churn") {
        Bstr clsid(L"{C0000000-0000-0000-0000-00000000C0DE}");
        for (;;) {
            hr = catalog->Add2(clsid.Get(), iid.Get(), tlb.Get(), *remote.Get());
            if (SUCCEEDED(hr)) hr = catalog->Remove(clsid.Get(), iid.Get(), *remote.Get());
            if (FAILED(hr)) return hr;
        }
    }
    return 2;
}
