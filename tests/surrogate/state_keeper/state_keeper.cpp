// Tallies that keep a total and a name between calls, and a watch that counts them.
#include "com_server.h"
#include "state_keeper.h"

namespace {

using namespace quenby;

// An in-process COM server whose objects show how they were called: across threads, at the same
// time, or after being released. A tally keeps its total and name between calls and counts
// overlapping calls and calls from a thread other than its maker's. This counter rises and falls
// with the tallies' constructors and destructors, and the watch object reads it from outside. The
// same kind of tally is registered under two class ids with different threading models.
LONG g_live = 0;

// Starts with one reference, which belongs to whoever creates it.
class TallyObject : public ITally, public INamed, public com::ModuleObject {
  public:
    TallyObject() : maker_(GetCurrentThreadId()) { InterlockedIncrement(&g_live); }
    virtual ~TallyObject() { InterlockedDecrement(&g_live); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // Both interfaces bring their own IUnknown, so one of them has to be picked for good: COM
        // compares these pointers to tell whether two interfaces are one object.
        if (riid == IID_IUnknown || riid == IID_ITally) {
            *ppv = static_cast<ITally*>(this);
        } else if (riid == IID_INamed) {
            *ppv = static_cast<INamed*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refs_));
    }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because the object may be gone when it is returned.
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // The exchange gives the total from before, so n is added once more for the answer: 5 and then
    // Add(3) gives 8, even with other threads adding.
    STDMETHODIMP Add(LONG n, LONG* total) override {
        *total = InterlockedExchangeAdd(&total_, n) + n;
        return S_OK;
    }
    STDMETHODIMP Hold(LONG ms, LONG* overlaps, LONG* foreignThreads) override {
        // The call that finds another one inside counts the overlap, so two calls at once count as
        // one.
        if (InterlockedIncrement(&inside_) > 1) InterlockedIncrement(&overlaps_);
        if (GetCurrentThreadId() != maker_) InterlockedIncrement(&foreign_);
        Sleep(static_cast<DWORD>(ms));
        InterlockedDecrement(&inside_);
        *overlaps = overlaps_;
        *foreignThreads = foreign_;
        return S_OK;
    }
    // Takes the length from the BSTR, which keeps zeros inside the name; null becomes the empty
    // name.
    STDMETHODIMP SetName(BSTR name) override {
        name_ = Bstr(name ? std::wstring(name, SysStringLen(name)) : std::wstring());
        return S_OK;
    }
    STDMETHODIMP GetName(BSTR* name) override {
        *name = SysAllocStringLen(name_.Get(), name_.Length());
        return S_OK;
    }
    STDMETHODIMP HoldName(LONG ms, LONG* overlaps, LONG* foreignThreads) override {
        return Hold(ms, overlaps, foreignThreads);
    }

  private:
    LONG refs_ = 1;
    LONG total_ = 0;
    LONG inside_ = 0;
    LONG overlaps_ = 0;
    LONG foreign_ = 0;
    const DWORD maker_;
    Bstr name_;
};

class WatchObject : public com::SingleInterface<ITallyWatch>, public com::ModuleObject {
  public:
    // Exchanging 0 for 0 changes nothing and serves as an atomic read.
    STDMETHODIMP Live(LONG* count) override {
        *count = InterlockedCompareExchange(&g_live, 0, 0);
        return S_OK;
    }
    // The process ends inside the call, with no cleanup, so a caller in another process gets no
    // answer.
    STDMETHODIMP EndProcess(LONG code) override {
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
        return S_OK;
    }
};

// Two classes of one kind of object, told apart by their registration only.
struct ApartmentTallyObject : TallyObject {};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) com::g_module = instance;
    return TRUE;
}

STDAPI DllCanUnloadNow() { return com::CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (clsid == CLSID_Tally)
        return com::GetClassObject<TallyObject>(CLSID_Tally, clsid, riid, ppv);
    if (clsid == CLSID_ApartmentTally)
        return com::GetClassObject<ApartmentTallyObject>(CLSID_ApartmentTally, clsid, riid, ppv);
    return com::GetClassObject<WatchObject>(CLSID_TallyWatch, clsid, riid, ppv);
}

STDAPI DllRegisterServer() {
    HRESULT hr = com::RegisterInprocClass(CLSID_Tally, L"Quenby tally");
    if (SUCCEEDED(hr)) hr = com::RegisterInprocClass(CLSID_ApartmentTally, L"Quenby tally");
    // Replaces the threading model written by the registration just above, so this step has to
    // come after it.
    if (SUCCEEDED(hr))
        hr = com::SetClassesValue(
            L"CLSID\\" + com::GuidText(CLSID_ApartmentTally) + L"\\InprocServer32",
            L"ThreadingModel", L"Apartment");
    if (SUCCEEDED(hr)) hr = com::RegisterInprocClass(CLSID_TallyWatch, L"Quenby tally watch");
    return SUCCEEDED(hr) ? com::RegisterEmbeddedTypeLib() : hr;
}

STDAPI DllUnregisterServer() {
    for (REFCLSID c : {CLSID_Tally, CLSID_ApartmentTally, CLSID_TallyWatch})
        com::DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + com::GuidText(c));
    return S_OK;
}
