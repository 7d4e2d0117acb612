// A local server of one class: registers its class object in the multithreaded apartment
// and serves until the benchmark sets the quit event (or an hour has passed).
#include "bench_adder.h"
#include "com_server.h"
#include "com_owners.h"
#include "system_owners.h"

using namespace quenby;

namespace {

class Adder final : public IBenchAdder, public IBenchDualAdder {
  public:
    virtual ~Adder() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IBenchAdder) {
            *ppv = static_cast<IBenchAdder*>(this);
        } else if (riid == IID_IDispatch || riid == IID_IBenchDualAdder) {
            *ppv = static_cast<IBenchDualAdder*>(this);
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
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    STDMETHODIMP Add(LONG a, LONG b, LONG* sum) override {
        if (!sum) return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    // As the sample tabulator does them.
    STDMETHODIMP Scale(SAFEARRAY* values, double factor, SAFEARRAY** scaled) override {
        if (!scaled) return E_POINTER;
        *scaled = nullptr;
        if (!values) return E_INVALIDARG;
        HRESULT hr = SafeArrayCopy(values, scaled);
        double* data = nullptr;
        if (SUCCEEDED(hr)) hr = SafeArrayAccessData(*scaled, reinterpret_cast<void**>(&data));
        if (FAILED(hr)) return hr;
        for (ULONG i = 0; i < (*scaled)->rgsabound[0].cElements; ++i) data[i] *= factor;
        return SafeArrayUnaccessData(*scaled);
    }
    STDMETHODIMP Mirror(SAFEARRAY* values, SAFEARRAY** same) override {
        if (!same) return E_POINTER;
        *same = nullptr;
        return values ? SafeArrayCopy(values, same) : S_OK;
    }
    // Late-bound: the platform's dispatch over the dual interface's vtable half.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        HRESULT hr = Load();
        return FAILED(hr) ? hr : DispGetIDsOfNames(info_.Get(), names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excep, UINT* argErr) override {
        HRESULT hr = Load();
        return FAILED(hr) ? hr
                          : DispInvoke(static_cast<IBenchDualAdder*>(this), info_.Get(), id, flags,
                                       params, result, excep, argErr);
    }

  private:
    HRESULT Load() {
        Lock lock(cs_);
        if (info_) return S_OK;
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        ComPtr<ITypeLib> library;
        ComPtr<ITypeInfo> dispatch;
        HREFTYPE ref;
        HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, library.Put());
        if (SUCCEEDED(hr)) hr = library->GetTypeInfoOfGuid(IID_IBenchDualAdder, dispatch.Put());
        if (SUCCEEDED(hr)) hr = dispatch->GetRefTypeOfImplType(-1, &ref);
        if (SUCCEEDED(hr)) hr = dispatch->GetRefTypeInfo(ref, info_.Put());
        return hr;
    }

    LONG refs_ = 1;
    CriticalSection cs_;
    ComPtr<ITypeInfo> info_;
};

}  // namespace

int main() {
    ComInit com(COINIT_MULTITHREADED);
    if (FAILED(com.hr())) return 1;
    Handle quit(CreateEventW(nullptr, TRUE, FALSE, L"Local\\Quenby.BenchAdder.Quit"));
    if (!quit.Get()) return 1;
    static com::ClassFactory<Adder> factory;
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(CLSID_BenchAdder, &factory, CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie)))
        return 1;
    WaitForSingleObject(quit.Get(), 3600 * 1000);
    CoRevokeClassObject(cookie);
    return 0;
}
