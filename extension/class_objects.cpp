#include "class_objects.h"

#include "com_owners.h"
#include "system_owners.h"

#include <atomic>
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

// Both halves of HKEY_CLASSES_ROOT, watched for any change below them: the machine's half
// through all of HKLM\Software, which also holds the catalog file's path.
class ClassesWatch {
  public:
    // Resets the signal and sets the watch anew; false when it cannot be set.
    bool Arm() {
        if (!changed_) changed_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!changed_) return false;
        event_.store(changed_.Get());
        ResetEvent(changed_.Get());
        if (!machine_ &&
            machine_.Open(HKEY_LOCAL_MACHINE, L"Software", KEY_NOTIFY) != ERROR_SUCCESS)
            return false;
        // A user without classes of their own has no such key: its making shows below Software.
        if (!userClasses_) {
            userClasses_ =
                user_.Open(HKEY_CURRENT_USER, L"Software\\Classes", KEY_NOTIFY) == ERROR_SUCCESS;
            if (!userClasses_ &&
                user_.Open(HKEY_CURRENT_USER, L"Software", KEY_NOTIFY) != ERROR_SUCCESS)
                return false;
        }
        const DWORD filter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
        for (const RegKey* key : {&machine_, &user_})
            if (RegNotifyChangeKeyValue(key->Get(), TRUE, filter, changed_.Get(), TRUE) !=
                ERROR_SUCCESS)
                return false;
        return true;
    }
    // Only once armed: the event is made before the first arming and kept.
    bool Changed() const { return WaitForSingleObject(changed_.Get(), 0) != WAIT_TIMEOUT; }
    HANDLE Event() const { return event_.load(); }

  private:
    Handle changed_;
    std::atomic<HANDLE> event_{nullptr};  // changed_, for threads outside the lock
    RegKey machine_, user_;
    bool userClasses_ = false;
};

CriticalSection g_lock;
// Never destroyed at process exit, when the servers' modules may be gone before this one;
// ReleaseClassObjects empties it while they are loaded.
auto& g_held = *new std::map<GUID, std::shared_ptr<HeldClassObject>, GuidLess>();
auto& g_watch = *new ClassesWatch();
// The state the held class objects belong to; 0 while the watch is not set.
std::atomic<unsigned long long> g_state{0};
unsigned long long g_states = 0;

// The held class object of the class, or a new one; null when it has no in-process server
// or the registrations are no longer those of the state.
std::shared_ptr<HeldClassObject> ClassObject(unsigned long long state, REFCLSID clsid) {
    Lock guard(g_lock);
    if (state == 0 || state != g_state) return nullptr;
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

unsigned long long RegistrationsState(bool watchQuiet) {
    const unsigned long long seen = g_state;
    // The state must still be the one seen after the look: a change seen and answered by
    // another thread in between resets the signal. The web server's look, when it saw the
    // watch unset after the whole request had come, stands for this one: a change made before
    // the request was sent had set it, and only a new state resets it.
    if (seen != 0 && (watchQuiet || !g_watch.Changed()) && g_state == seen) return seen;
    std::map<GUID, std::shared_ptr<HeldClassObject>, GuidLess> dropped;
    Lock guard(g_lock);
    const unsigned long long now = g_state;
    if (now != 0 && now != seen && !g_watch.Changed()) return now;
    dropped.swap(g_held);
    g_state = g_watch.Arm() ? ++g_states : 0;
    return g_state;
}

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

HANDLE RegistrationsWatchEvent() { return g_watch.Event(); }

void ReleaseClassObjects() {
    std::map<GUID, std::shared_ptr<HeldClassObject>, GuidLess> dropped;
    Lock guard(g_lock);
    dropped.swap(g_held);
}

}  // namespace quenby::extension
