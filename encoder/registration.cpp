// Self-registration: the type library in the module's resources and the class's keys.
#include "com_server.h"
#include "encode_tlb.h"

using namespace quenby;

namespace {

const com::ServerClass kClass = {CLSID_Quillery,       LIBID_QUILLERYLib,  L"Quillery Class",
                                 L"Quillery.Encode.1", L"Quillery.Encode", false};

}  // namespace

STDAPI DllRegisterServer() { return com::RegisterServerClass(kClass); }

STDAPI DllUnregisterServer() { return com::UnregisterServerClass(kClass); }
