// The VARIANT probe: describes what arrived, gives it back unchanged.
#include "variant_probe.h"

#include "com_server.h"
#include "value_probe.h"
#include "variant_description.h"

namespace quenby::test {

namespace {

// Allocates by length, so the whole description is kept. The caller owns *seen.
HRESULT Seen(const std::wstring& text, BSTR* seen) {
    *seen = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *seen ? S_OK : E_OUTOFMEMORY;
}

class VariantProbeObject : public com::SingleInterface<IVariantProbe>, public com::ModuleObject {
  public:
    // VariantCopyInd clears its destination first, so *echoed must arrive as an initialised
    // VARIANT. It also follows a reference, so the echo holds the value itself.
    STDMETHODIMP Variant(VARIANT v, VARIANT* io, VARIANT* echoed, BSTR* seen) override {
        HRESULT hr = VariantCopyInd(echoed, &v);
        if (FAILED(hr)) return hr;
        return Seen(DescribeVariant(v) + L"/" + DescribeVariant(*io), seen);
    }
    // Gives a reference back as a copy of what it refers to, so the result does not point into the
    // caller's memory.
    STDMETHODIMP Echo(VARIANT* v, VARIANT* echoed) override { return VariantCopyInd(echoed, v); }
    STDMETHODIMP Doubles(SAFEARRAY* v, SAFEARRAY** io, SAFEARRAY** echoed, BSTR* seen) override {
        return Arrays(v, io, echoed, seen, VT_R8);
    }
    STDMETHODIMP Strings(SAFEARRAY* v, SAFEARRAY** io, SAFEARRAY** echoed, BSTR* seen) override {
        return Arrays(v, io, echoed, seen, VT_BSTR);
    }
    STDMETHODIMP Bytes(SAFEARRAY* v, SAFEARRAY** io, SAFEARRAY** echoed, BSTR* seen) override {
        return Arrays(v, io, echoed, seen, VT_UI1);
    }
    STDMETHODIMP Variants(SAFEARRAY* v, SAFEARRAY** io, SAFEARRAY** echoed, BSTR* seen) override {
        return Arrays(v, io, echoed, seen, VT_VARIANT);
    }
    // The callee owns an [in, out] value while it runs: it frees what came in and leaves new
    // values for the caller to free.
    STDMETHODIMP Replace(VARIANT* io, SAFEARRAY** array) override {
        HRESULT hr = VariantClear(io);
        if (FAILED(hr)) return hr;
        io->vt = VT_BSTR;
        io->bstrVal = SysAllocString(L"replaced");
        // The incoming array may be null; one that is not must be destroyed before its pointer is
        // overwritten.
        if (*array) SafeArrayDestroy(*array);
        // Three elements with lower bound 1, so the loop's i serves as the index and 6 + i as the
        // value: 7, 8 and 9 at 1, 2 and 3.
        SAFEARRAYBOUND bound = {3, 1};
        *array = SafeArrayCreate(VT_I4, 1, &bound);
        if (!*array) return E_OUTOFMEMORY;
        for (LONG i = 1; i <= 3; ++i) {
            LONG value = 6 + i;
            SafeArrayPutElement(*array, &i, &value);
        }
        return S_OK;
    }
    // The answer starts with n, so the caller can match it to its request. A left-out v is
    // described like any other value.
    STDMETHODIMP Optional(LONG n, VARIANT v, BSTR* seen) override {
        return Seen(std::to_wstring(n) + L"/" + DescribeVariant(v), seen);
    }

  private:
    // `kind` comes from the calling method because a null array has no element kind to ask for. A
    // null v leaves *echoed null and is described as, for example, "null 5" for doubles.
    static HRESULT Arrays(SAFEARRAY* v, SAFEARRAY** io, SAFEARRAY** echoed, BSTR* seen,
                          VARTYPE kind) {
        *echoed = nullptr;
        if (v) {
            HRESULT hr = SafeArrayCopy(v, echoed);
            if (FAILED(hr)) return hr;
        }
        return Seen(DescribeArray(v, kind) + L"/" + DescribeArray(*io, kind), seen);
    }
};

}  // namespace

HRESULT GetVariantProbeClass(REFCLSID clsid, REFIID riid, void** ppv) {
    return com::GetClassObject<VariantProbeObject>(CLSID_VariantProbe, clsid, riid, ppv);
}

}  // namespace quenby::test
