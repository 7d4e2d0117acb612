// The objects that live per client object: each held under an identifier of 128 random bits
// from the platform's generator, for the class that made it, until its client releases it,
// its lease runs out (it stayed idle longer than the lease) or the extension unloads. The
// table holds at most the configured number of them and refuses further creations.
#pragma once

#include "com_owners.h"
#include "request_snapshot.h"
#include "system_owners.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quenby::extension {

class ObjectApartment;

// One held object. Apartment-threaded ones live in an apartment of object_apartments.h and
// are entered only from its thread; the others are called on the request's thread,
// several at once.
class HeldObject {
  public:
    HeldObject(const CLSID& clsid, ObjectApartment* apartment, ComPtr<IUnknown> object);
    HeldObject(const HeldObject&) = delete;
    HeldObject& operator=(const HeldObject&) = delete;
    // Releases the object, in its apartment.
    ~HeldObject();

    const CLSID& Clsid() const { return clsid_; }
    // Calls `call` with the object's interface `iid` where its threading model allows; false
    // when the object has no such interface, else true with what `call` returned.
    bool Call(REFIID iid, const std::function<HRESULT(IUnknown*)>& call, HRESULT& result);

  private:
    CLSID clsid_;
    ObjectApartment* apartment_;
    ComPtr<IUnknown> object_;
};

class ObjectTable {
  public:
    // The serving process's one table; never destroyed, since requests may still run while
    // the module's statics go.
    static ObjectTable& Instance();

    enum class Made { Done, AtLimit, Failed };
    // A new object of the class, made as its threading model asks and under the registrations
    // of the snapshot, held under a new identifier (32 upper-case hexadecimal digits).
    Made Create(const RequestSnapshot& snapshot, REFCLSID clsid, std::string& id,
                std::shared_ptr<HeldObject>& object);
    // The object held under the identifier for that class, its lease begun anew; null when
    // no such object is held (never was, released, expired, or held for another class).
    std::shared_ptr<HeldObject> Find(unsigned long long registrations, const std::string& id,
                                     REFCLSID clsid);
    // Lets the object go now (once the calls that reached it have ended); false when Find
    // would not have found it.
    bool Release(unsigned long long registrations, const std::string& id, REFCLSID clsid);
    // How many objects are held, expired ones that were not yet let go included.
    size_t Count();
    // Lets every object go (before the extension unloads).
    void ReleaseAll();

  private:
    struct Entry {
        std::shared_ptr<HeldObject> object;
        ULONGLONG lastUse;
    };
    ObjectTable() = default;
    // The settings as the registrations of that state hold them; with the lock held.
    void ReadSettings(unsigned long long registrations);
    // Takes the expired entries out, at most every so often unless `now` is asked for; with
    // the lock held. The caller lets them go once the lock is left.
    void TakeExpired(ULONGLONG now, bool force, std::vector<std::shared_ptr<HeldObject>>& out);
    bool Expired(const Entry& e, ULONGLONG now) const { return now - e.lastUse > leaseMs_; }

    CriticalSection lock_;
    std::unordered_map<std::string, Entry> objects_;
    size_t making_ = 0;  // creations under way, counted against the limit
    ULONGLONG lastSweep_ = 0;
    unsigned long long settingsState_ = 0;
    bool settingsRead_ = false;
    DWORD leaseMs_ = 0;
    DWORD limit_ = 0;
    std::string route_;
};

// A new identifier: 16 bytes of the platform's random generator as 32 upper-case hexadecimal
// digits, after "<route>." unless the route is empty; false when the generator failed.
bool NewObjectId(const std::string& route, std::string& id);

}  // namespace quenby::extension
