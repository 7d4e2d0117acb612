// How this program catalogues and redirects classes. The identities of the classes it creates
// or reads (CLSID_Callward, CLSID_SOAPCat, CLSID_Quillery) come from the servers' IDL headers.
#pragma once

#include <windows.h>

namespace quenby::config {

// What a catalog entry's direction is chosen as.
enum Usage { kUseRemote = 0, kServeRemotely = 1 };
// How clients of a remotely used class reach the surrogate.
enum CreationMechanism { kInterception = 0, kDelegation = 1 };

}  // namespace quenby::config
