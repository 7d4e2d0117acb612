// Two support requests of this system's own web server, beyond the standard ones. With them
// an extension spares a look at one of its change events per request: the server watches the
// event while it waits for a request's bytes. Another server refuses both, and the extension
// looks itself.
#pragma once

#include <windows.h>

namespace quenby {

// The buffer is the event (a HANDLE) to watch from the next wait on; null stops the watch.
// The event stays open while the extension is loaded.
constexpr DWORD kSupportWatchEvent = 0x51EB0001;
// The buffer is a BOOL: TRUE when the whole request had arrived when the server saw the
// watched event unset, so that no change the event signals was made before it was sent.
constexpr DWORD kSupportWatchQuiet = 0x51EB0002;

}  // namespace quenby
