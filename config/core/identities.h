// The classes this program creates or rewrites, by the identities their servers register.
#pragma once

#include <windows.h>

namespace quenby::steerage {

// The client surrogate (Callward), as its registration writes the key name.
inline const wchar_t kSurrogateClsidText[] = L"{E9B4DC73-DF35-11d3-B29B-0000E8409B63}";

// What a catalog entry's direction is chosen as.
enum Usage { kUseRemote = 0, kServeRemotely = 1 };
// How clients of a remotely used class reach the surrogate.
enum CreationMechanism { kInterception = 0, kDelegation = 1 };

}  // namespace quenby::steerage
