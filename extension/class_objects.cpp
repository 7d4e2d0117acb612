#include "class_objects.h"

#include "kept_stores.h"
#include "request_snapshot.h"

#include <new>

namespace quenby::extension {

// A class object with its server locked, so that the server stays loaded while it is held.
struct ClassObjects::Held {
    explicit Held(ComPtr<IClassFactory> f) : factory(std::move(f)) { factory->LockServer(TRUE); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { factory->LockServer(FALSE); }
    ComPtr<IClassFactory> factory;
};

// Both halves of HKEY_CLASSES_ROOT, watched for any change below them: the machine's half
// through all of HKLM\Software, which also holds the catalog file's path. A user without
// classes of their own has no such key: its making shows below Software.
ClassObjects::ClassObjects()
    : registrations_(
          {{{HKEY_LOCAL_MACHINE, L"Software"}},
           {{HKEY_CURRENT_USER, L"Software\\Classes"}, {HKEY_CURRENT_USER, L"Software"}}}) {}

ClassObjects::~ClassObjects() {
    registrations_.Stop();
    HeldMap dropped;  // released after the lock
    Lock guard(lock_);
    dropped.swap(held_);
}

std::shared_ptr<ClassObjects::Held> ClassObjects::ClassObject(unsigned long long state,
                                                              REFCLSID clsid) {
    if (state == 0) return nullptr;
    HeldMap outdated;  // released after the lock
    Lock guard(lock_);
    // A later state drops what is held; an earlier one is no longer the registrations'.
    if (state < heldState_) return nullptr;
    if (state > heldState_) {
        outdated.swap(held_);
        heldState_ = state;
    }
    auto it = held_.find(clsid);
    if (it != held_.end()) return it->second;
    ComPtr<IClassFactory> factory;
    if (FAILED(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                factory.PutVoid())) ||
        !factory)
        return nullptr;
    auto held = std::make_shared<Held>(std::move(factory));
    held_[clsid] = held;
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
