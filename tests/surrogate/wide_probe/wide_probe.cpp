// The wide probe: every method answers with its own slot number.
#include "com_server.h"
#include "wide_probe.h"

#include <string>

namespace {

using namespace quenby;

#define QUENBY_SLOT(n)                                        \
    STDMETHODIMP Slot##n(LONG value, LONG* answer) override { \
        if (!answer) return E_POINTER;                        \
        *answer = value * 100 + n;                            \
        return S_OK;                                          \
    }

class WideProbeObject : public com::SingleInterface<IWideProbe>, public com::ModuleObject {
  public:
    QUENBY_SLOT(3)
    QUENBY_SLOT(4)
    QUENBY_SLOT(5)
    QUENBY_SLOT(6)
    QUENBY_SLOT(7)
    QUENBY_SLOT(8)
    QUENBY_SLOT(9)
    QUENBY_SLOT(10)
    QUENBY_SLOT(11)
    QUENBY_SLOT(12)
    QUENBY_SLOT(13)
    QUENBY_SLOT(14)
    QUENBY_SLOT(15)
    QUENBY_SLOT(16)
    QUENBY_SLOT(17)
    QUENBY_SLOT(18)
    QUENBY_SLOT(19)
    QUENBY_SLOT(20)
    QUENBY_SLOT(21)
    QUENBY_SLOT(22)
    QUENBY_SLOT(23)
    QUENBY_SLOT(24)
    QUENBY_SLOT(25)
    QUENBY_SLOT(26)
    QUENBY_SLOT(27)
    QUENBY_SLOT(28)
    QUENBY_SLOT(29)
    QUENBY_SLOT(30)
    QUENBY_SLOT(31)
    QUENBY_SLOT(32)
    STDMETHODIMP Slot33(LONG value, double scale, double* answer) override {
        if (!answer) return E_POINTER;
        *answer = value * scale + 33;
        return S_OK;
    }
    QUENBY_SLOT(34)
    QUENBY_SLOT(35)
    QUENBY_SLOT(36)
    QUENBY_SLOT(37)
    QUENBY_SLOT(38)
    QUENBY_SLOT(39)
    QUENBY_SLOT(40)
    QUENBY_SLOT(41)
    STDMETHODIMP Slot42(BSTR text, double scale, SHORT value, BSTR* answer) override {
        if (!answer) return E_POINTER;
        std::wstring t = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
        t += L" " + std::to_wstring(static_cast<long>(value * scale)) + L" 42";
        *answer = SysAllocStringLen(t.data(), static_cast<UINT>(t.size()));
        return *answer ? S_OK : E_OUTOFMEMORY;
    }
};

#undef QUENBY_SLOT

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) com::g_module = instance;
    return TRUE;
}

STDAPI DllCanUnloadNow() { return com::CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return com::GetClassObject<WideProbeObject>(CLSID_WideProbe, clsid, riid, ppv);
}

STDAPI DllRegisterServer() {
    HRESULT hr = com::RegisterInprocClass(CLSID_WideProbe, L"Quenby wide probe");
    return SUCCEEDED(hr) ? com::RegisterEmbeddedTypeLib() : hr;
}

STDAPI DllUnregisterServer() {
    com::DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + com::GuidText(CLSID_WideProbe));
    return com::UnregisterEmbeddedTypeLib();
}
