// Self-registration: the type library and the class keys under HKEY_CLASSES_ROOT, and a
// catalog for a machine that has none.
#include "com_server.h"
#include "soap_catalog.h"
#include "errors.h"
#include "system_owners.h"

#include <shlobj.h>

#include <string>

namespace {

using namespace quenby;
using namespace quenby::com;

const ServerClass kClass = {CLSID_SOAPCat,         LIBID_TALLBOOKLib,   L"SOAPCat Class",
                            L"Tallbook.SOAPCat.1", L"Tallbook.SOAPCat", true};

// A catalog that holds nothing yet; the catalog itself never makes one.
const char kEmptyCatalog[] = "<Catalog/>\r\n";

// The machine-wide application data folder, so that every user's programs find one catalog.
HRESULT DefaultCatalogPath(std::wstring& path) {
    wchar_t folder[kMaxPathChars];
    HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                  SHGFP_TYPE_CURRENT, folder);
    if (FAILED(hr)) return hr;
    path = folder;
    for (const wchar_t* part : {L"\\Quenby", L"\\SOAP"}) {
        path += part;
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return HResultFromWin32(GetLastError());
    }
    path += L"\\catalog.xml";
    return S_OK;
}

// Writes the empty catalog unless a file of that name is there already.
HRESULT CreateCatalogFile(const std::wstring& path) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD err = GetLastError();
        return err == ERROR_FILE_EXISTS ? S_OK : HResultFromWin32(err);
    }
    DWORD written = 0;
    const DWORD size = sizeof(kEmptyCatalog) - 1;
    if (!WriteFile(file.Get(), kEmptyCatalog, size, &written, nullptr) || written != size)
        return HResultFromWin32(GetLastError());
    return S_OK;
}

// The "CatalogFile" key; a path already set is the user's and stays, with its file.
HRESULT CreateCatalogSetting() {
    RegKey key;
    LONG r = key.Create(HKEY_LOCAL_MACHINE, kCatalogFileKey, KEY_QUERY_VALUE | KEY_SET_VALUE);
    if (r != ERROR_SUCCESS) return HResultFromWin32(r);
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
        return S_OK;
    std::wstring path;
    HRESULT hr = DefaultCatalogPath(path);
    if (SUCCEEDED(hr)) hr = CreateCatalogFile(path);
    if (SUCCEEDED(hr)) hr = HResultFromWin32(key.SetString(L"", path));
    return hr;
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    return RegisterServerClass(kClass, CreateCatalogSetting);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return UnregisterServerClass(kClass); }
