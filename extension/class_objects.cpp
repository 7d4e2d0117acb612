#include "class_objects.h"

#include "change_generation.h"

#include <map>
#include <memory>
#include <new>

namespace quenby::extension {
namespace {

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return memcmp(&a, &b, sizeof a) < 0; }
};

// A class object with its server locked, so that the server stays loaded while it is held.
struct HeldClassObject {
    explicit HeldClassObject(ComPtr<IClassFactory> f) : factory(std::move(f)) {
        factory->LockServer(TRUE);
    }
    HeldClassObject(const HeldClassObject&) = delete;
    HeldClassObject& operator=(const HeldClassObject&) = delete;
    ~HeldClassObject() { factory->LockServer(FALSE); }
    ComPtr<IClassFactory> factory;
};

CriticalSection g_lock;
// Never destroyed at process exit, when the servers' modules may be gone before this one;
// ReleaseClassObjects empties it while they are loaded.
auto& g_held = *new std::map<GUID, std::shared_ptr<HeldClassObject>, GuidLess>();
// The registrations the held class objects belong to.
unsigned long long g_heldState = 0;

// Both halves of HKEY_CLASSES_ROOT, watched for any change below them: the machine's half
// through all of HKLM\Software, which also holds the catalog file's path. A user without
// classes of their own has no such key: its making shows below Software.
ChangeGeneration& Registrations() {
    static auto& registrations = *new ChangeGeneration(
        {{{HKEY_LOCAL_MACHINE, L"Software"}},
         {{HKEY_CURRENT_USER, L"Software\\Classes"}, {HKEY_CURRENT_USER, L"Software"}}});
    return registrations;
}

// The held class object of the class, or a new one; null when it has no in-process server
// or the registrations are no longer those of the state.
std::shared_ptr<HeldClassObject> ClassObject(unsigned long long state, REFCLSID clsid) {
    if (state == 0) return nullptr;
    std::map<GUID, std::shared_ptr<HeldClassObject>, GuidLess> outdated;  // released after the lock
    Lock guard(g_lock);
    // A later state drops what is held; an earlier one is no longer the registrations'.
    if (state < g_heldState) return nullptr;
    if (state > g_heldState) {
        outdated.swap(g_held);
        g_heldState = state;
    }
    auto it = g_held.find(clsid);
    if (it != g_held.end()) return it->second;
    ComPtr<IClassFactory> factory;
    if (FAILED(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                factory.PutVoid())) ||
        !factory)
        return nullptr;
    auto held = std::make_shared<HeldClassObject>(std::move(factory));
    g_held[clsid] = held;
    return held;
}

}  // namespace

unsigned long long RegistrationsState() { return Registrations().Current(); }

HRESULT CreateClassInstance(unsigned long long state, REFCLSID clsid, REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::shared_ptr<HeldClassObject> held;
    try {
        held = ClassObject(state, clsid);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // In-process servers come first for CLSCTX_ALL; without one, the rest goes as it did.
    if (!held) return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, ppv);
    return held->factory->CreateInstance(nullptr, iid, ppv);
}

void ReleaseClassObjects() {
    std::map<GUID, std::shared_ptr<HeldClassObject>, GuidLess> dropped;
    {
        Lock guard(g_lock);
        dropped.swap(g_held);
    }
    Registrations().Stop();
}

void StopWatchingRegistrations() { Registrations().Stop(); }

}  // namespace quenby::extension
