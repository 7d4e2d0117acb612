// The script probe: a dual interface whose IDispatch is the platform's over its type info.
#include "script_probe.h"

#include "com_owners.h"
#include "com_server.h"
#include "value_probe.h"

#include <string>

namespace quenby::test {

namespace {

// Shared by every script probe object in the process, and separate from the Automation probe's
// level.
LONG g_scriptLevel = 0;

// Allocates by length rather than up to a terminator, so a null character inside the text
// survives. The caller owns the BSTR.
HRESULT Answer(const std::wstring& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A null BSTR is by convention an empty string, so it becomes one here. The length comes from the
// BSTR's own prefix, which keeps embedded nulls.
std::wstring Units(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// A late-bound call enters at Invoke, which gets the type info from Load and lets DispInvoke call
// the matching vtable method below. An early-bound call goes to that method directly, so both
// kinds of client run the same code.
class ScriptProbeObject : public IScriptProbe, public ISupportErrorInfo, public com::ModuleObject {
  public:
    virtual ~ScriptProbeObject() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // Both interface bases contain an IUnknown. IUnknown is answered through IScriptProbe each
        // time, because COM compares these pointers to decide whether two references are the same
        // object.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IScriptProbe) {
            *ppv = static_cast<IScriptProbe*>(this);
            AddRef();
            return S_OK;
        }
        if (riid == IID_ISupportErrorInfo) {
            *ppv = static_cast<ISupportErrorInfo*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refs_));
    }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        // GetTypeInfoCount reports one description, so 0 is the one valid index.
        if (index != 0) return DISP_E_BADINDEX;
        // The caller gets a reference of its own, apart from the one info_ keeps for later calls.
        HRESULT hr = Load();
        if (FAILED(hr)) return hr;
        *info = info_.Get();
        (*info)->AddRef();
        return S_OK;
    }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                               DISPID* ids) override {
        // This parameter is reserved in IDispatch and must be IID_NULL.
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        HRESULT hr = Load();
        return FAILED(hr) ? hr : DispGetIDsOfNames(info_.Get(), names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        HRESULT hr = Load();
        // DispInvoke calls through the vtable of the pointer it is given. The object has more than
        // one, so the cast must pick the interface that info_ describes.
        return FAILED(hr) ? hr
                          : DispInvoke(static_cast<IScriptProbe*>(this), info_.Get(), id, flags,
                                       params, result, excep, argErr);
    }
    STDMETHODIMP Greet(BSTR name, BSTR* greeting) override {
        return Answer(L"Hello, " + Units(name) + L"!", greeting);
    }
    STDMETHODIMP Join(BSTR first, BSTR second, BSTR separator, BSTR* joined) override {
        return Answer(Units(first) + Units(separator) + Units(second), joined);
    }
    // Integer division drops the fraction toward zero: 7 gives 3 and -7 gives -3.
    STDMETHODIMP Half(LONG value, LONG* half) override {
        if (!half) return E_POINTER;
        *half = value / 2;
        return S_OK;
    }
    // Returns E_FAIL whatever happens. The chain stops at the first step that fails, and then no
    // error object is set for the thread; otherwise the caller finds one whose description is
    // `why`.
    STDMETHODIMP Fail(BSTR why) override {
        ComPtr<ICreateErrorInfo> create;
        ComPtr<IErrorInfo> info;
        if (SUCCEEDED(CreateErrorInfo(create.Put())) &&
            SUCCEEDED(create->SetGUID(IID_IScriptProbe)) &&
            SUCCEEDED(create->SetDescription(why)) &&
            SUCCEEDED(create->SetSource(const_cast<LPOLESTR>(L"Quenby.ScriptProbe"))) &&
            SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.PutVoid())))
            SetErrorInfo(0, info.Get());
        return E_FAIL;
    }
    // A client asks this before it takes the thread's error object as coming from a call on that
    // interface.
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID_IScriptProbe ? S_OK : S_FALSE;
    }
    STDMETHODIMP get_Level(LONG* v) override {
        if (!v) return E_POINTER;
        *v = InterlockedCompareExchange(&g_scriptLevel, 0, 0);
        return S_OK;
    }
    STDMETHODIMP put_Level(LONG v) override {
        InterlockedExchange(&g_scriptLevel, v);
        return S_OK;
    }

  private:
    // The interface half of the dual interface: DispInvoke calls through the vtable.
    HRESULT Load() {
        // The first call that needs the type info loads it and later ones reuse it. A failure in
        // the steps before the last leaves info_ empty, so the next call tries again.
        if (info_) return S_OK;
        ComPtr<ITypeLib> library;
        // Looks up version 1.0 in the registry, so late binding works once DllRegisterServer has
        // registered the type library.
        HRESULT hr = LoadRegTypeLib(LIBID_ValueProbeLib, 1, 0, 0, library.Put());
        if (FAILED(hr)) return hr;
        ComPtr<ITypeInfo> dispatch;
        hr = library->GetTypeInfoOfGuid(IID_IScriptProbe, dispatch.Put());
        if (FAILED(hr)) return hr;
        HREFTYPE ref;
        // For a dual interface the library hands out the dispatch half. Index -1 asks that half
        // for a reference to its vtable twin, which is then resolved into info_.
        hr = dispatch->GetRefTypeOfImplType(-1, &ref);
        return FAILED(hr) ? hr : dispatch->GetRefTypeInfo(ref, info_.Put());
    }

    // Starts at one, the creator's own reference, which the creator must release.
    LONG refs_ = 1;
    ComPtr<ITypeInfo> info_;
};

}  // namespace

HRESULT GetScriptProbeClass(REFCLSID clsid, REFIID riid, void** ppv) {
    return com::GetClassObject<ScriptProbeObject>(CLSID_ScriptProbe, clsid, riid, ppv);
}

}  // namespace quenby::test
