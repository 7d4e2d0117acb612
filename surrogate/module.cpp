// The module's entry points.
#include "class_factory.h"
#include "diagnostics.h"
#include "document_pool.h"
#include "http_request.h"
#include "module_heap.h"
#include "module_state.h"
#include "registration.h"
#include "server_object.h"
#include "transport_settings.h"

using namespace quenby;
using namespace quenby::surrogate;

namespace {

// What calls keep for the next one; none of it may outlive the module.
void DropKeptState() {
    quenby::xml::CloseIdleConnections();
    ForgetSettings();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        com::ProcessAttached(instance);
        DWORD n = GetModuleFileNameA(instance, g_modulePath, kMaxPathChars);
        g_modulePath[n < kMaxPathChars ? n : kMaxPathChars] = '\0';
        DebugLine("Callward.dll just loaded\n");
    } else if (reason == DLL_PROCESS_DETACH) {
        // Server objects of surrogates their clients never released are released here.
        ServerObjectLink::ReleaseAllLeft();
        if (!reserved) DropKeptState();  // unloaded, not the process ending
        FreeClassObjectTable();
        DebugLine("Callward.dll just unloaded\n");
        if (!reserved) module_heap::Close();
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return GetClassObject(rclsid, riid, ppv);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
    if (com::CanUnloadNow() != S_OK) return S_FALSE;
    // COM may unload the module after this answer; the documents go while that is safe.
    ReleasePooledDocuments();
    DropKeptState();
    return S_OK;
}

extern "C" HRESULT WINAPI DllRegisterServer() { return RegisterModule(); }

extern "C" HRESULT WINAPI DllUnregisterServer() { return UnregisterModule(); }
