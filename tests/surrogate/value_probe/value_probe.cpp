// The value probe: reports what arrived, gives it back unchanged.
#include "automation_probe.h"
#include "script_probe.h"
#include "variant_probe.h"
#include "com_server.h"
#include "probe_hash.h"
#include "value_probe.h"

#include <cstring>

namespace {

using namespace quenby;

// Takes kinds of two or four bytes; a wider T would run past `bits`. A USHORT of 0x8000 is stored
// as 0x00008000, narrowed to -32768 and returned as that LONG, while four-byte kinds pass through
// unchanged.
template <class T>
LONG Bits(T v) {
    // A two-byte kind fills just the low half, so the high half has to be zero beforehand.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof(T));
    // Narrow kinds report their bits sign-extended from their own width, as a long holds them.
    if (sizeof(T) == 2) return static_cast<LONG>(static_cast<std::int16_t>(bits));
    return static_cast<LONG>(bits);
}

// The integer kinds share Report. Strings and floating-point kinds have bodies of their own,
// because ownership or exact bits need more care there.
class ValueProbeObject : public com::SingleInterface<IValueProbe>, public com::ModuleObject {
  public:
    STDMETHODIMP String(BSTR s, BSTR* io, BSTR* echoed, LONG* length, LONG* hash, LONG* ioLength,
                        LONG* ioHash) override {
        // An [out] pointer is expected to arrive null, and S_FALSE tells the caller that it did
        // not. This must be read before *echoed is overwritten below. A null string and an empty
        // one report the same length and hash, and differ in the echo: null comes back null, empty
        // comes back as an allocated string of length 0.
        const HRESULT arrival = *echoed ? S_FALSE : S_OK;
        *length = static_cast<LONG>(SysStringLen(s));
        *hash = test::ProbeHash(s, SysStringLen(s));
        *ioLength = static_cast<LONG>(SysStringLen(*io));
        *ioHash = test::ProbeHash(*io, SysStringLen(*io));
        *echoed = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
        return arrival;
    }
    // The words are in memory order, low half first: 1.0 reports low 0 and high 0x3FF00000.
    STDMETHODIMP Double(double v, double* io, double* echoed, LONG* low, LONG* high, LONG* ioLow,
                        LONG* ioHigh) override {
        // Read as words: the compiler copies a double through the x87 stack, which would quiet
        // a signalling NaN.
        const volatile std::uint32_t* halves = reinterpret_cast<const volatile std::uint32_t*>(&v);
        *low = static_cast<LONG>(halves[0]);
        *high = static_cast<LONG>(halves[1]);
        // The [in, out] value is also moved as bytes into integers, so it is not loaded as a
        // double either.
        std::uint32_t ioHalves[2];
        std::memcpy(ioHalves, io, 8);
        *ioLow = static_cast<LONG>(ioHalves[0]);
        *ioHigh = static_cast<LONG>(ioHalves[1]);
        // The echo is written as two integer words for the same reason, and volatile keeps each
        // access a word of its own.
        auto* out = reinterpret_cast<volatile std::uint32_t*>(echoed);
        out[0] = halves[0];
        out[1] = halves[1];
        return S_OK;
    }
    // 1.0f reports 0x3F800000, which is 1065353216. The echo is written as an integer word, not
    // assigned as a float.
    STDMETHODIMP Float(float v, float* io, float* echoed, LONG* bits, LONG* ioBits) override {
        // As a word, as Double is.
        const volatile std::uint32_t* word = reinterpret_cast<const volatile std::uint32_t*>(&v);
        *bits = static_cast<LONG>(*word);
        *ioBits = Bits(*io);
        *reinterpret_cast<volatile std::uint32_t*>(echoed) = *word;
        return S_OK;
    }
    STDMETHODIMP Short(short v, short* io, short* echoed, LONG* bits, LONG* ioBits) override {
        return Report(v, io, echoed, bits, ioBits);
    }
    STDMETHODIMP UShort(USHORT v, USHORT* io, USHORT* echoed, LONG* bits, LONG* ioBits) override {
        return Report(v, io, echoed, bits, ioBits);
    }
    STDMETHODIMP Int(INT v, INT* io, INT* echoed, LONG* bits, LONG* ioBits) override {
        return Report(v, io, echoed, bits, ioBits);
    }
    STDMETHODIMP UInt(UINT v, UINT* io, UINT* echoed, LONG* bits, LONG* ioBits) override {
        return Report(v, io, echoed, bits, ioBits);
    }
    STDMETHODIMP Long(LONG v, LONG* io, LONG* echoed, LONG* bits, LONG* ioBits) override {
        return Report(v, io, echoed, bits, ioBits);
    }
    STDMETHODIMP ULong(ULONG v, ULONG* io, ULONG* echoed, LONG* bits, LONG* ioBits) override {
        return Report(v, io, echoed, bits, ioBits);
    }
    STDMETHODIMP OutString(BSTR* s) override {
        // Read before the assignment replaces it, as in String: S_FALSE means the [out] pointer
        // did not arrive null.
        const HRESULT arrival = *s ? S_FALSE : S_OK;
        *s = SysAllocString(L"probe");
        return arrival;
    }

  private:
    // T is passed and assigned by value, which keeps every bit of an integer. Float and Double
    // stay out of this path because a floating-point copy may alter a NaN.
    template <class T>
    static HRESULT Report(T v, T* io, T* echoed, LONG* bits, LONG* ioBits) {
        *bits = Bits(v);
        *ioBits = Bits(*io);
        *echoed = v;
        return S_OK;
    }
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // The instance is recorded at process attach; thread notifications pass through without
    // effect.
    if (reason == DLL_PROCESS_ATTACH) com::g_module = instance;
    return TRUE;
}

STDAPI DllCanUnloadNow() { return com::CanUnloadNow(); }

// The other three probes are matched by CLSID first. The value probe is the fallthrough, so a
// CLSID that matches none of them also lands there, and GetClassObject receives both the probe's
// own CLSID and the requested one.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (clsid == CLSID_AutomationProbe)
        return quenby::test::GetAutomationProbeClass(clsid, riid, ppv);
    if (clsid == CLSID_ScriptProbe) return quenby::test::GetScriptProbeClass(clsid, riid, ppv);
    if (clsid == CLSID_VariantProbe) return quenby::test::GetVariantProbeClass(clsid, riid, ppv);
    return com::GetClassObject<ValueProbeObject>(CLSID_ValueProbe, clsid, riid, ppv);
}

// Each step runs if the one before it succeeded, and the first failure is returned with the
// earlier entries left in place. The type library comes last; the script probe's Load finds it
// through the registry.
STDAPI DllRegisterServer() {
    HRESULT hr = com::RegisterInprocClass(CLSID_ValueProbe, L"Quenby value probe");
    if (SUCCEEDED(hr))
        hr = com::RegisterInprocClass(CLSID_AutomationProbe, L"Quenby automation probe");
    if (SUCCEEDED(hr)) hr = com::RegisterInprocClass(CLSID_ScriptProbe, L"Quenby script probe");
    if (SUCCEEDED(hr)) hr = com::RegisterInprocClass(CLSID_VariantProbe, L"Quenby variant probe");
    if (SUCCEEDED(hr))
        hr = com::RegisterProgId(L"Quenby.ScriptProbe", L"Quenby script probe", CLSID_ScriptProbe);
    return SUCCEEDED(hr) ? com::RegisterEmbeddedTypeLib() : hr;
}

// Every key is attempted whatever the earlier deletions gave. The result returned is that of the
// last one, the value probe's.
STDAPI DllUnregisterServer() {
    com::DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + com::GuidText(CLSID_ScriptProbe));
    com::DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + com::GuidText(CLSID_VariantProbe));
    com::DeleteTree(HKEY_CLASSES_ROOT, L"Quenby.ScriptProbe");
    com::DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + com::GuidText(CLSID_AutomationProbe));
    return com::DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + com::GuidText(CLSID_ValueProbe));
}
