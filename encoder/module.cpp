// The in-process server's entry points.
#include "quillery_object.h"

using namespace quenby;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // Thread and detach notices need no work and just return TRUE.
    if (reason == DLL_PROCESS_ATTACH) com::ProcessAttached(instance);
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    // The template is given the one class this server offers, next to the class asked for.
    return com::GetClassObject<encoder::QuilleryObject>(CLSID_Quillery, rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return com::CanUnloadNow(); }
