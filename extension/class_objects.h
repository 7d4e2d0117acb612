// Objects of in-process classes made through class objects held between requests. A class's
// registration is read once and its class object kept (and its server locked) until anything
// under HKLM\Software or the user's Classes key changes; then every held class object is let go and
// the next creation reads the registration again, as CoCreateInstance would. A class that is not
// served in-process is created by CoCreateInstance each time.
#pragma once

#include "raii.h"

namespace quenby::extension {

// The registrations as they are now: a number that stays the same for as long as no class
// registration and nothing else below HKLM\Software changed (change_generation.h), 0 when that
// cannot be known; a request takes it once and makes its objects under it.
unsigned long long RegistrationsState();

// A new object of the class, as CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, ppv) makes
// it under the registrations of that state (made by CoCreateInstance when they changed since).
HRESULT CreateClassInstance(unsigned long long state, REFCLSID clsid, REFIID iid, void** ppv);

// Lets every held class object go and stops watching (before the extension unloads).
void ReleaseClassObjects();
// Stops watching, for a module that unloads without being asked to let them go.
void StopWatchingRegistrations();

}  // namespace quenby::extension
