// Self-registration: the type library and the class keys under HKEY_CLASSES_ROOT.
#include "com_server.h"
#include "soap_catalog.h"

#include <string>

namespace {

using namespace quenby::com;

const wchar_t kClassName[] = L"SOAPCat Class";
const wchar_t kProgId[] = L"Tallbook.SOAPCat.1";
const wchar_t kIndependentProgId[] = L"Tallbook.SOAPCat";

std::wstring ClassKey() { return L"CLSID\\" + GuidText(CLSID_SOAPCat); }

HRESULT Register() {
    HRESULT hr = RegisterEmbeddedTypeLib();
    if (SUCCEEDED(hr)) hr = RegisterInprocClass(CLSID_SOAPCat, kClassName);
    const std::wstring key = ClassKey();
    if (SUCCEEDED(hr)) hr = SetClassesValue(key + L"\\ProgID", L"", kProgId);
    if (SUCCEEDED(hr))
        hr = SetClassesValue(key + L"\\VersionIndependentProgID", L"", kIndependentProgId);
    if (SUCCEEDED(hr)) hr = CreateClassesKey(key + L"\\Programmable");
    if (SUCCEEDED(hr)) hr = SetClassesValue(key + L"\\TypeLib", L"", GuidText(LIBID_TALLBOOKLib));
    if (SUCCEEDED(hr)) hr = RegisterProgId(kProgId, kClassName, CLSID_SOAPCat);
    if (SUCCEEDED(hr)) hr = RegisterProgId(kIndependentProgId, kClassName, CLSID_SOAPCat, kProgId);
    return hr;
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer();

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    HRESULT hr = Register();
    if (FAILED(hr)) DllUnregisterServer();
    return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    HRESULT hr = DeleteTree(HKEY_CLASSES_ROOT, ClassKey());
    HRESULT next = DeleteTree(HKEY_CLASSES_ROOT, kProgId);
    if (SUCCEEDED(hr)) hr = next;
    next = DeleteTree(HKEY_CLASSES_ROOT, kIndependentProgId);
    if (SUCCEEDED(hr)) hr = next;
    next = UnregisterEmbeddedTypeLib();
    // A type library that is not registered is already where unregistering wants it.
    if (SUCCEEDED(hr) && next != TYPE_E_REGISTRYACCESS) hr = next;
    return hr;
}
