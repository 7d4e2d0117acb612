#include "class_objects.h"

#include "com_owners.h"
#include "kept_stores.h"
#include "request_snapshot.h"
#include "system_owners.h"
#include "trace.h"

#include <atomic>
#include <map>
#include <memory>
#include <new>

namespace quenby::extension {

namespace {

// Enough for every class a busy server serves.
constexpr std::size_t kMostHeld = 256;

}  // namespace

// A class object with its server locked, so that the server stays loaded while it is held.
struct ClassObjects::Held {
    Held(REFCLSID id, ComPtr<IClassFactory> f) : clsid(id), factory(std::move(f)) {
        factory->LockServer(TRUE);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { factory->LockServer(FALSE); }
    const CLSID clsid;
    ComPtr<IClassFactory> factory;
};

// Both halves of HKEY_CLASSES_ROOT, watched for any change below them: the machine's half
// through all of HKLM\Software, which also holds the catalog file's path. A user without
// classes of their own has no such key: its making shows below Software.
ClassObjects::ClassObjects()
    : registrations_(
          {{{HKEY_LOCAL_MACHINE, L"Software"}},
           {{HKEY_CURRENT_USER, L"Software\\Classes"}, {HKEY_CURRENT_USER, L"Software"}}}),
      held_(kMostHeld) {}

ClassObjects::~ClassObjects() {
    registrations_.Stop();
    held_.Clear();
}

std::shared_ptr<ClassObjects::Held> ClassObjects::ClassObject(unsigned long long state,
                                                              REFCLSID clsid) {
    Lock guard(lock_);
    auto of = [&clsid](const std::shared_ptr<Held>& h) { return IsEqualCLSID(h->clsid, clsid); };
    if (auto kept = held_.Take(state, of)) {
        QUENBY_TRACE(cache, "Portico class object " QUENBY_GUID_FORMAT " reused",
                     QUENBY_GUID_ARGS(clsid));
        held_.Give(state, *kept);
        return std::move(*kept);
    }
    QUENBY_TRACE(cache, "Portico class object " QUENBY_GUID_FORMAT " rebuilt",
                 QUENBY_GUID_ARGS(clsid));
    // Under no state nothing is held: CoCreateInstance makes the object.
    if (state == 0) return nullptr;
    ComPtr<IClassFactory> factory;
    if (FAILED(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                factory.PutVoid())) ||
        !factory)
        return nullptr;
    auto held = std::make_shared<Held>(clsid, std::move(factory));
    held_.Give(state, held);
    return held;
}

HRESULT ClassObjects::Create(unsigned long long state, REFCLSID clsid, REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::shared_ptr<Held> held;
    try {
        held = ClassObject(state, clsid);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // In-process servers come first for CLSCTX_ALL; without one, the rest goes as it did.
    if (!held) return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, ppv);
    return held->factory->CreateInstance(nullptr, iid, ppv);
}

unsigned long long RegistrationsState() { return Kept().classes.State(); }

HRESULT CreateClassInstance(const RequestSnapshot& snapshot, REFCLSID clsid, REFIID iid,
                            void** ppv) {
    return Kept().classes.Create(snapshot.Registrations(), clsid, iid, ppv);
}

}  // namespace quenby::extension
