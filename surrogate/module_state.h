// What the whole module shares: its count, its path, the multi-reference id counter.
#pragma once

#include "com_server.h"
#include "machine_settings.h"

#include <windows.h>

#include <string>

namespace quenby::surrogate {

// The module's count is the shared one of com_server.h, counted by the surrogate's own rule:
// every reference to a class object or object surrogate, every server lock, and one per
// interface surrogate in use go into the one object count (none of its classes keeps a
// count of its own), so the shared class factory, which counts neither, stays apart.
inline void ModuleAddRef() { com::ObjectCreated(); }
inline void ModuleRelease() { com::ObjectDestroyed(); }

// The module's path as ANSI text, set on load.
extern char g_modulePath[kMaxPathChars + 1];

// Every multi-reference value of any call takes the next number.
extern LONG g_idCounter;
inline LONG NextId() { return InterlockedIncrement(&g_idCounter) - 1; }

}  // namespace quenby::surrogate
