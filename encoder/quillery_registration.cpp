// Self-registration: the type library in the module's resources and the class's keys.
#include "com_server.h"
#include "encode_tlb.h"

using namespace quenby;

namespace {

const wchar_t kClassName[] = L"Quillery Class";
const wchar_t kProgId[] = L"Quillery.Encode.1";
const wchar_t kIndependentProgId[] = L"Quillery.Encode";

std::wstring ClassKey() { return L"CLSID\\" + com::GuidText(CLSID_Quillery); }

HRESULT Unregister() {
    // Every step is tried, so that a half-done registration is cleared too.
    HRESULT first = S_OK;
    // Keeps the first failure while later steps go on: if the second and third deletions fail, the
    // second's code is returned.
    auto note = [&first](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    };
    note(com::DeleteTree(HKEY_CLASSES_ROOT, ClassKey()));
    note(com::DeleteTree(HKEY_CLASSES_ROOT, kProgId));
    note(com::DeleteTree(HKEY_CLASSES_ROOT, kIndependentProgId));
    const HRESULT tl = com::UnregisterEmbeddedTypeLib();
    if (tl != TYPE_E_REGISTRYACCESS) note(tl);  // not registered: nothing to remove
    return first;
}

HRESULT Register() {
    HRESULT hr = com::RegisterEmbeddedTypeLib();
    // From here on each step runs only if all before it succeeded, so hr ends as the first
    // failure. Keys already written stay; removing them is left to the caller.
    if (SUCCEEDED(hr)) hr = com::RegisterInprocClass(CLSID_Quillery, kClassName);
    const std::wstring key = ClassKey();
    if (SUCCEEDED(hr)) hr = com::SetClassesValue(key + L"\\ProgID", L"", kProgId);
    if (SUCCEEDED(hr))
        hr = com::SetClassesValue(key + L"\\VersionIndependentProgID", L"", kIndependentProgId);
    if (SUCCEEDED(hr))
        hr = com::SetClassesValue(key + L"\\TypeLib", L"", com::GuidText(LIBID_QUILLERYLib));
    if (SUCCEEDED(hr)) hr = com::RegisterProgId(kProgId, kClassName, CLSID_Quillery);
    if (SUCCEEDED(hr))
        hr = com::RegisterProgId(kIndependentProgId, kClassName, CLSID_Quillery, kProgId);
    return hr;
}

}  // namespace

STDAPI DllRegisterServer() {
    const HRESULT hr = Register();
    // Rolls back a partial registration. Unregister deletes whole key trees, so entries from an
    // earlier successful registration go as well. Its result is dropped so that the caller gets
    // the error that stopped the registration.
    if (FAILED(hr)) Unregister();
    return hr;
}

STDAPI DllUnregisterServer() { return Unregister(); }
