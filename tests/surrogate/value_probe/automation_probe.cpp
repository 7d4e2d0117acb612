// The Automation probe: reports the bytes that arrived, gives them back unchanged.
#include "automation_probe.h"

#include "com_server.h"
#include "value_probe.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace quenby::test {

namespace {

// One level for the whole module, not one per object: what one object puts, another gets, and it
// outlasts them both. Both accessors go through Interlocked calls, so it needs no lock.
LONG g_level = 0;

// Gives two lowercase digits for each byte in memory order, so on this little-endian platform a
// 16-bit 1 reads "0100". The buffer holds two digits and the terminator.
std::wstring Hex(const void* p, std::size_t n) {
    std::wstring out;
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        wchar_t two[3];
        std::swprintf(two, 3, L"%02x", b[i]);
        out += two;
    }
    return out;
}

// The typed methods differ just in the T they hand to Report, so a new kind needs one more
// forwarding method and no new logic.
class AutomationProbeObject : public com::SingleInterface<IAutomationProbe>,
                              public com::ModuleObject {
  public:
    STDMETHODIMP Bool(VARIANT_BOOL v, VARIANT_BOOL* io, VARIANT_BOOL* echoed, BSTR* seen) override {
        return Report(v, io, echoed, seen);
    }
    STDMETHODIMP Char(CHAR v, CHAR* io, CHAR* echoed, BSTR* seen) override {
        return Report(v, io, echoed, seen);
    }
    STDMETHODIMP UChar(BYTE v, BYTE* io, BYTE* echoed, BSTR* seen) override {
        return Report(v, io, echoed, seen);
    }
    STDMETHODIMP Hyper(hyper v, hyper* io, hyper* echoed, BSTR* seen) override {
        return Report(v, io, echoed, seen);
    }
    STDMETHODIMP UHyper(MIDL_uhyper v, MIDL_uhyper* io, MIDL_uhyper* echoed, BSTR* seen) override {
        return Report(v, io, echoed, seen);
    }
    STDMETHODIMP Currency(CY v, CY* io, CY* echoed, BSTR* seen) override {
        return Report(v, io, echoed, seen);
    }
    STDMETHODIMP Decimal(DECIMAL v, DECIMAL* io, DECIMAL* echoed, BSTR* seen) override {
        return Report(v, io, echoed, seen);
    }
    STDMETHODIMP Date(DATE v, DATE* io, DATE* echoed, BSTR* seen) override {
        return Report(v, io, echoed, seen);
    }
    STDMETHODIMP Scode(SCODE v, SCODE* io, SCODE* echoed, BSTR* seen) override {
        return Report(v, io, echoed, seen);
    }
    STDMETHODIMP Hue(ProbeHue v, ProbeHue* io, ProbeHue* echoed, BSTR* seen) override {
        return Report(v, io, echoed, seen);
    }
    // Exchanging 0 for 0 leaves the level as it was and returns it, which makes this an atomic
    // read.
    STDMETHODIMP get_Level(LONG* v) override {
        *v = InterlockedCompareExchange(&g_level, 0, 0);
        return S_OK;
    }
    STDMETHODIMP put_Level(LONG v) override {
        InterlockedExchange(&g_level, v);
        return S_OK;
    }

  private:
    // Builds "v/io" from the raw bytes: a VARIANT_BOOL of -1 with 0 behind io gives "ffff/0000".
    // io is read but not written, so it goes back as it came.
    template <class T>
    static HRESULT Report(const T& v, T* io, T* echoed, BSTR* seen) {
        *seen = SysAllocString((Hex(&v, sizeof(T)) + L"/" + Hex(io, sizeof(T))).c_str());
        // A byte copy, so a DATE is not assigned as a floating-point number on its way out.
        std::memcpy(echoed, &v, sizeof(T));
        return *seen ? S_OK : E_OUTOFMEMORY;
    }
};

}  // namespace

HRESULT GetAutomationProbeClass(REFCLSID clsid, REFIID riid, void** ppv) {
    return com::GetClassObject<AutomationProbeObject>(CLSID_AutomationProbe, clsid, riid, ppv);
}

}  // namespace quenby::test
