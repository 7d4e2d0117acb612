// The module's entry points.
#include "class_factory.h"
#include "diagnostics.h"
#include "module_state.h"
#include "registration.h"

using namespace quenby;
using namespace quenby::surrogate;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        g_module = instance;
        DWORD n = GetModuleFileNameA(instance, g_modulePath, kMaxPathChars);
        g_modulePath[n < kMaxPathChars ? n : kMaxPathChars] = '\0';
        DebugLine("Callward.dll just loaded\n");
    } else if (reason == DLL_PROCESS_DETACH) {
        FreeClassObjectTable();
        DebugLine("Callward.dll just unloaded\n");
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return GetClassObject(rclsid, riid, ppv);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
    return InterlockedCompareExchange(&g_moduleLockCount, 0, 0) == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT WINAPI DllRegisterServer() { return RegisterModule(); }

extern "C" HRESULT WINAPI DllUnregisterServer() { return UnregisterModule(); }
