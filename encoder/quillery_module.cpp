// The in-process server's entry points.
#include "quillery_object.h"

using namespace quenby;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        com::g_module = instance;
        // DllMain does nothing for threads, so those calls are switched off.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_Quillery) return CLASS_E_CLASSNOTAVAILABLE;
    // One factory serves every request, built at the first one for CLSID_Quillery; riid decides
    // which of its interfaces is returned.
    static encoder::QuilleryFactory factory;
    return factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() { return com::CanUnloadNow(); }
