/*
 * Keeps COM objects alive between requests, each under a random identifier with an idle lease.
 * Create reserves a place under the table's lock, makes the object with the lock left, then takes
 * the lock again to enter it; Find renews the lease and Release removes the entry. Objects are
 * shared pointers, so one taken out of the table lives until the calls using it end. Those with an
 * apartment are called and released through its thread. Settings are read again when the
 * registrations' state number changes.
 */
#include "object_table.h"

#include "class_objects.h"
#include "machine_settings.h"
#include "object_apartments.h"
#include "object_identifier.h"
#include "com_server.h"
#include "text_conversion.h"

#include <ntsecapi.h>

#include <cstdio>

namespace quenby::extension {
namespace {

// An in-process class without a threading model, or with "Apartment", lives in a
// single-threaded apartment; out-of-process classes are reached through proxies, which any
// thread may call.
bool IsApartmentThreaded(REFCLSID clsid) {
    RegKey key;
    if (key.Open(HKEY_CLASSES_ROOT,
                 (L"CLSID\\" + com::GuidText(clsid) + L"\\InprocServer32").c_str()) !=
        ERROR_SUCCESS)
        return false;
    std::wstring model;
    // No value, an empty one or "apartment" in any letter case gives true; "Both" or "Free" gives
    // false.
    if (key.GetString(L"ThreadingModel", model) != ERROR_SUCCESS) return true;
    return _wcsicmp(model.c_str(), L"Apartment") == 0 || model.empty();
}

// How often expired objects are looked for, at most.
constexpr ULONGLONG kSweepEveryMs = 1000;

}  // namespace

bool NewObjectId(const std::string& route, std::string& id) {
    unsigned char bytes[16];
    if (!RtlGenRandom(bytes, sizeof bytes)) return false;
    id = route.empty() ? std::string() : route + ".";
    char digits[3];
    // Leading zeros are kept, so byte 10 becomes "0A" and the length is fixed: with route "a1" the
    // identifier is "a1." and 32 digits, 35 characters.
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        id += digits;
    }
    return true;
}

HeldObject::HeldObject(const CLSID& clsid, ObjectApartment* apartment, ComPtr<IUnknown> object)
    : clsid_(clsid), apartment_(apartment), object_(std::move(object)) {}

HeldObject::~HeldObject() {
    // Without an apartment, the ComPtr member releases the object on whichever thread drops the
    // last reference.
    if (!apartment_ || !object_) return;
    // An apartment that has ended cannot release it: the object is left, not entered
    // from a thread it does not belong to.
    if (!RunInApartment(apartment_, [this] { object_.Reset(); })) object_.Detach();
}

bool HeldObject::Call(REFIID iid, const std::function<HRESULT(IUnknown*)>& call, HRESULT& result) {
    bool reached = false;
    auto work = [&] {
        // The interface is asked for and released inside the work, so both happen on the
        // apartment's thread when there is one.
        ComPtr<IUnknown> target;
        if (FAILED(object_->QueryInterface(iid, target.PutVoid())) || !target) return;
        reached = true;
        result = call(target.Get());
    };
    if (!apartment_)
        work();
    else if (!RunInApartment(apartment_, work))
        return false;
    return reached;
}

ObjectTable& ObjectTable::Instance() {
    static auto& table = *new ObjectTable();
    return table;
}

void ObjectTable::ReadSettings(unsigned long long registrations) {
    // State 0 never counts as unchanged, so it reads the registry each time.
    if (settingsRead_ && registrations != 0 && registrations == settingsState_) return;
    // Back to the defaults first, so that a value since removed from the registry does not linger.
    leaseMs_ = kDefaultObjectLeaseMs;
    limit_ = kDefaultObjectLimit;
    route_.clear();
    RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kServerSettingsKey) == ERROR_SUCCESS) {
        DWORD value = 0;
        if (key.GetDword(kObjectLeaseValue, value) == ERROR_SUCCESS) leaseMs_ = value;
        if (key.GetDword(kObjectLimitValue, value) == ERROR_SUCCESS) limit_ = value;
        std::wstring route;
        if (key.GetString(kObjectRouteValue, route) == ERROR_SUCCESS) {
            if (IsObjectRoute(route))
                route_ = WideToAnsi(route);
            else
                OutputDebugStringA(
                    "Portico: the ObjectRoute setting is ignored: it must be 1 to 32 letters, "
                    "digits or '-'.\n");
        }
    }
    settingsState_ = registrations;
    settingsRead_ = true;
}

void ObjectTable::TakeExpired(ULONGLONG now, bool force,
                              std::vector<std::shared_ptr<HeldObject>>& out) {
    // The lease bounds the pause too: with a lease of 200 ms, a sweep may follow the last one
    // after 200 ms instead of 1000.
    if (!force && now - lastSweep_ < kSweepEveryMs && now - lastSweep_ < leaseMs_) return;
    lastSweep_ = now;
    for (auto it = objects_.begin(); it != objects_.end();) {
        if (Expired(it->second, now)) {
            // Moved out, not destroyed here: letting an object go may wait for its apartment's
            // thread, which should not happen under the lock.
            out.push_back(std::move(it->second.object));
            it = objects_.erase(it);
        } else {
            ++it;
        }
    }
}

ObjectTable::Made ObjectTable::Create(const RequestSnapshot& snapshot, REFCLSID clsid,
                                      std::string& id, std::shared_ptr<HeldObject>& object) {
    const unsigned long long registrations = snapshot.Registrations();
    object.reset();
    std::vector<std::shared_ptr<HeldObject>> expired;
    {
        Lock guard(lock_);
        ReadSettings(registrations);
        const ULONGLONG now = GetTickCount64();
        TakeExpired(now, false, expired);
        // Creations under way count as held: with a limit of 10, 9 held and 1 being made, a
        // further one is refused unless this forced sweep frees a place.
        if (objects_.size() + making_ >= limit_) TakeExpired(now, true, expired);
        if (objects_.size() + making_ >= limit_) return Made::AtLimit;
        ++making_;
    }
    expired.clear();

    ComPtr<IUnknown> made;
    ObjectApartment* apartment = nullptr;
    // Stays a failure when no apartment can be had or it has ended.
    HRESULT hr = E_UNEXPECTED;
    if (IsApartmentThreaded(clsid)) {
        apartment = NextObjectApartment();
        if (apartment)
            RunInApartment(apartment, [&] {
                hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, made.PutVoid());
            });
    } else {
        hr = CreateClassInstance(snapshot, clsid, IID_IUnknown, made.PutVoid());
    }
    if (SUCCEEDED(hr) && made) object = std::make_shared<HeldObject>(clsid, apartment, made);

    Lock guard(lock_);
    // The reserved place is given back and the entry added under one hold of the lock, so no other
    // creation sees the place as free in between.
    --making_;
    if (!object) return Made::Failed;
    // 128 random bits do not repeat; a generator that failed makes nothing.
    for (;;) {
        if (!NewObjectId(route_, id)) {
            object.reset();
            return Made::Failed;
        }
        if (objects_.emplace(id, Entry{object, GetTickCount64()}).second) break;
    }
    return Made::Done;
}

std::shared_ptr<HeldObject> ObjectTable::Find(unsigned long long registrations,
                                              const std::string& id, REFCLSID clsid) {
    // Declared before the guard and so destroyed after it: expired objects are let go with the
    // lock left, on every return path.
    std::vector<std::shared_ptr<HeldObject>> expired;
    std::shared_ptr<HeldObject> found;
    Lock guard(lock_);
    ReadSettings(registrations);
    const ULONGLONG now = GetTickCount64();
    TakeExpired(now, false, expired);
    auto it = objects_.find(id);
    if (it == objects_.end() || it->second.object->Clsid() != clsid) return nullptr;
    // The sweep may have been skipped as too recent, so this entry's own lease is checked.
    if (Expired(it->second, now)) {
        expired.push_back(std::move(it->second.object));
        objects_.erase(it);
        return nullptr;
    }
    // The lease runs from this lookup, not from the end of the call; the returned pointer keeps
    // the object alive should the entry expire meanwhile.
    it->second.lastUse = now;
    found = it->second.object;
    return found;
}

bool ObjectTable::Release(unsigned long long registrations, const std::string& id, REFCLSID clsid) {
    std::shared_ptr<HeldObject> released;
    Lock guard(lock_);
    ReadSettings(registrations);
    auto it = objects_.find(id);
    if (it == objects_.end() || it->second.object->Clsid() != clsid) return false;
    // An expired entry is removed as well, but reported as not held.
    const bool live = !Expired(it->second, GetTickCount64());
    released = std::move(it->second.object);
    objects_.erase(it);
    return live;
}

size_t ObjectTable::Count() {
    Lock guard(lock_);
    return objects_.size();
}

void ObjectTable::ReleaseAll() {
    // Outlives the guard, so the objects go with the lock left.
    std::unordered_map<std::string, Entry> all;
    Lock guard(lock_);
    all.swap(objects_);
}

}  // namespace quenby::extension
