// Objects of in-process classes made through class objects held between requests. A class's
// registration is read once and its class object kept (and its server locked) until anything
// under HKLM\Software or the user's Classes key changes; then every held class object is let go and
// the next creation reads the registration again, as CoCreateInstance would. A class that is not
// served in-process is created by CoCreateInstance each time.
#pragma once

#include <windows.h>

namespace quenby::extension {

// The registrations as they are now: a number that stays the same for as long as no class
// registration and nothing else below HKLM\Software changed, 0 when that cannot be known. One look
// at the registry's change signal, spared when `watchQuiet` says the web server saw that signal
// unset after the whole request had come; a request takes it once and makes its objects under it.
unsigned long long RegistrationsState(bool watchQuiet = false);
// The event that a change of the registrations sets; null until the first look.
HANDLE RegistrationsWatchEvent();

// A new object of the class, as CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, ppv) makes
// it under the registrations of that state (made by CoCreateInstance when they changed since).
HRESULT CreateClassInstance(unsigned long long state, REFCLSID clsid, REFIID iid, void** ppv);

// Lets every held class object go (before the extension unloads).
void ReleaseClassObjects();

}  // namespace quenby::extension
