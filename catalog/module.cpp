// The module's entry points: class object, unload check and the module handle.
#include "com_server.h"
#include "module_heap.h"
#include "parsed_catalogs.h"
#include "soap_catalog_object.h"

using quenby::catalog::SoapCatalog;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) quenby::com::ProcessAttached(instance);
    // Unloaded, not the process ending.
    if (reason == DLL_PROCESS_DETACH && !reserved) quenby::module_heap::Close();
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return quenby::com::GetClassObject<SoapCatalog>(CLSID_SOAPCat, rclsid, riid, ppv);
}

// The kept catalog documents belong to the DOM's module: they go before this one unloads.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    const HRESULT hr = quenby::com::CanUnloadNow();
    if (hr == S_OK) quenby::catalog::ParsedCatalog::Forget();
    return hr;
}
