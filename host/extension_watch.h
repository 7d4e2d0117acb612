// The event that the loaded extension asked the server to watch while it waits for requests.
#pragma once

#include <windows.h>

namespace quenby::host {

void SetExtensionWatch(HANDLE event);
// Null when none is watched.
HANDLE ExtensionWatch();

}  // namespace quenby::host
