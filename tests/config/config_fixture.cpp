// The fixture class: answers IUnknown, IFixtureCounter and IFixtureOpaque.
#include "com_server.h"

#include <config_fixture.h>

namespace {

// Two small interfaces on one object give the tests something to browse: Add and Name use plain
// types, while Take has an interface pointer and a VARIANT.
class Fixture final : public IFixtureCounter, public IFixtureOpaque, quenby::com::ModuleObject {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Both bases contain an IUnknown, so the pointer goes through IFixtureCounter each time.
        // COM requires the same IUnknown pointer for every such query.
        if (riid == IID_IUnknown || riid == IID_IFixtureCounter)
            *ppv = static_cast<IFixtureCounter*>(this);
        else if (riid == IID_IFixtureOpaque)
            *ppv = static_cast<IFixtureOpaque*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        // Kept in a local because refs_ is gone once the object has deleted itself.
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP Add(long a, long b, long* sum) override {
        if (!sum) return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    // The caller owns the copy and frees it with SysFreeString. A null text gives a null copy.
    STDMETHODIMP Name(BSTR text, BSTR* copy) override {
        if (!copy) return E_POINTER;
        *copy = SysAllocString(text);
        return S_OK;
    }
    STDMETHODIMP Take(IUnknown*, VARIANT) override { return S_OK; }

  private:
    // Starts at one: whoever creates the object holds that reference and must release it.
    LONG refs_ = 1;
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) quenby::com::g_module = module;
    return TRUE;
}

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return quenby::com::GetClassObject<Fixture>(CLSID_ConfigFixture, rclsid, riid, ppv);
}

extern "C" HRESULT __stdcall DllCanUnloadNow() { return quenby::com::CanUnloadNow(); }
