// The ISAPI entry points; each forwards to the single extension object.
#include "extension_base.h"

namespace {
quenby::portico::DispatchExtension g_extension;
}

extern "C" BOOL WINAPI GetExtensionVersion(HSE_VERSION_INFO* info) {
    auto* e = quenby::portico::ExtensionBase::Instance();
    return e ? e->GetVersion(info) : FALSE;
}

extern "C" DWORD WINAPI HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb) {
    auto* e = quenby::portico::ExtensionBase::Instance();
    return e ? e->HandleRequest(ecb) : HSE_STATUS_ERROR;
}

extern "C" BOOL WINAPI TerminateExtension(DWORD flags) {
    auto* e = quenby::portico::ExtensionBase::Instance();
    return e ? e->Terminate(flags) : TRUE;
}
