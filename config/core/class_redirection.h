// Points a class's server registration at the client surrogate, and back.
#pragma once

#include "identities.h"

#include <string>

namespace quenby::config {

// The file the surrogate's class is registered with, read from its InprocServer32 key
// (opened with full access, as redirection needs); false when it cannot be read.
bool ReadSurrogatePath(std::wstring& path);

// Restore puts the saved "OldInprocServer32"/"OldLocalServer32" registration back into
// the live subkeys; under delegation a redirect does the same. A redirect under
// interception saves each live subkey and points it at surrogatePath. False when any
// registry step failed or the class key cannot be opened with full access.
bool RestoreClass(const std::wstring& clsid);
bool RedirectClass(const std::wstring& clsid, CreationMechanism mechanism,
                   const std::wstring& surrogatePath);

}  // namespace quenby::config
