// Objects of in-process classes made through class objects held between requests. A class's
// registration is read once and its class object kept (and its server locked) until anything
// under HKLM\Software or the user's Classes key changes; then every held class object is let go and
// the next creation reads the registration again, as CoCreateInstance would. A class that is not
// served in-process is created by CoCreateInstance each time.
#pragma once

#include "change_generation.h"
#include "kept_pool.h"

#include <windows.h>

#include <memory>

namespace quenby::extension {

class RequestSnapshot;

// The registrations as they are now: a number that stays the same for as long as no class
// registration and nothing else below HKLM\Software changed (change_generation.h), 0 when that
// cannot be known; a request takes it once, in its snapshot, and makes its objects under it.
unsigned long long RegistrationsState();

// A new object of the class, as CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, ppv) makes
// it under the registrations of the snapshot (made by CoCreateInstance when they changed since).
HRESULT CreateClassInstance(const RequestSnapshot& snapshot, REFCLSID clsid, REFIID iid,
                            void** ppv);

// The store behind both (a member of kept_stores.h): the registrations' generation and the
// class objects held under the latest one.
class ClassObjects {
  public:
    ClassObjects();
    ClassObjects(const ClassObjects&) = delete;
    ClassObjects& operator=(const ClassObjects&) = delete;
    ~ClassObjects();

    unsigned long long State() { return registrations_.Current(); }
    // Until the next State(), which watches again.
    void StopWatching() { registrations_.Stop(); }
    HRESULT Create(unsigned long long state, REFCLSID clsid, REFIID iid, void** ppv);

  private:
    struct Held;
    // The held class object of the class, or a new one; null when it has no in-process
    // server or the registrations are no longer those of the state.
    std::shared_ptr<Held> ClassObject(unsigned long long state, REFCLSID clsid);

    ChangeGeneration registrations_;
    CriticalSection lock_;  // one creation of a class object at a time
    KeptPool<std::shared_ptr<Held>, unsigned long long> held_;
};

}  // namespace quenby::extension
