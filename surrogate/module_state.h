// What the whole module shares: its lock count, its path, the multi-reference id counter.
#pragma once

#include "machine_settings.h"

#include <windows.h>

#include <string>

namespace quenby::surrogate {

// References to class objects and object surrogates, server locks, and one per interface
// surrogate in use; DllCanUnloadNow answers S_OK only at zero.
extern LONG g_moduleLockCount;
inline void ModuleAddRef() { InterlockedIncrement(&g_moduleLockCount); }
inline LONG ModuleRelease() { return InterlockedDecrement(&g_moduleLockCount); }

extern HMODULE g_module;
// The module's path as ANSI text, set on load.
extern char g_modulePath[kMaxPathChars + 1];

// Every multi-reference value of any call takes the next number.
extern LONG g_idCounter;
inline LONG NextId() { return InterlockedIncrement(&g_idCounter) - 1; }

}  // namespace quenby::surrogate
