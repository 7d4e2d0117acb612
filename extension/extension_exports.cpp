// The ISAPI entry points; each forwards to the single extension object. Load and unload
// also hold and release the apartment that the requests share (see apartment_hold.h) and
// the type library that every served one imports (see automation_library_hold.h); unload
// lets everything kept between requests go first (kept_stores.h).
#include "apartment_hold.h"
#include "automation_library_hold.h"
#include "extension_base.h"
#include "kept_stores.h"
#include "module_heap.h"

namespace {
quenby::extension::DispatchExtension g_extension;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // Unloaded, not the process ending.
    if (reason == DLL_PROCESS_DETACH && !reserved) {
        quenby::extension::StopKeptStoresWatching();
        quenby::module_heap::Close();
    }
    return TRUE;
}

extern "C" BOOL WINAPI GetExtensionVersion(HSE_VERSION_INFO* info) {
    auto* e = quenby::extension::ExtensionBase::Instance();
    if (!e || !e->GetVersion(info)) return FALSE;
    quenby::extension::HoldApartment();
    quenby::extension::HoldAutomationLibrary();
    return TRUE;
}

extern "C" DWORD WINAPI HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb) {
    auto* e = quenby::extension::ExtensionBase::Instance();
    return e ? e->HandleRequest(ecb) : HSE_STATUS_ERROR;
}

extern "C" BOOL WINAPI TerminateExtension(DWORD flags) {
    auto* e = quenby::extension::ExtensionBase::Instance();
    BOOL unload = e ? e->Terminate(flags) : TRUE;
    if (unload) {
        quenby::extension::ReleaseKeptStores();
        quenby::extension::ReleaseAutomationLibrary();
        quenby::extension::ReleaseApartment();
    }
    return unload;
}
