// Plumbing the in-process COM servers share: module counts for DllCanUnloadNow, a class
// factory, an aggregatable object, and self-registration. Each server takes its identities
// from its IDL header and decides what to register.
#pragma once

#include "machine_settings.h"
#include "com_owners.h"
#include "errors.h"
#include "system_owners.h"

#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace quenby::com {

// Live objects and LockServer locks of this module.
inline LONG g_objects = 0;
inline LONG g_locks = 0;
inline HMODULE g_module = nullptr;

// The library entry point's part for every server: keeps the module handle, and turns off
// the thread notifications, which no server here needs.
inline void ProcessAttached(HINSTANCE instance) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
}

// A module whose rule is to count references rather than objects counts them here too.
inline void ObjectCreated() { InterlockedIncrement(&g_objects); }
inline void ObjectDestroyed() { InterlockedDecrement(&g_objects); }
inline HRESULT CanUnloadNow() {
    return (InterlockedCompareExchange(&g_objects, 0, 0) == 0 &&
            InterlockedCompareExchange(&g_locks, 0, 0) == 0)
               ? S_OK
               : S_FALSE;
}

// Counts one module object for as long as it lives; a base of every served class.
struct ModuleObject {
    ModuleObject() { ObjectCreated(); }
    ModuleObject(const ModuleObject&) = delete;
    ModuleObject& operator=(const ModuleObject&) = delete;
    ~ModuleObject() { ObjectDestroyed(); }
};

// The IUnknown of a heap object that answers for one interface besides IUnknown: its
// references counted from 1 after new (as ClassFactory expects), deleted at the last release.
template <class Interface>
class SingleInterface : public Interface {
  public:
    virtual ~SingleInterface() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == __uuidof(Interface)) {
            *ppv = static_cast<Interface*>(this);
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
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

  private:
    LONG refs_ = 1;
};

// An object that can be aggregated: its own IUnknown (the one an aggregating outer object
// holds) owns the count; the IUnknown methods of its interfaces answer through the outer
// object, or through that own IUnknown when there is none. Interface is the object's main
// interface; the object names every interface it answers for in FindInterface.
template <class Interface>
class Aggregatable : public Interface, private ModuleObject {
  public:
    Aggregatable(const Aggregatable&) = delete;
    Aggregatable& operator=(const Aggregatable&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return outer_->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }

    // The object's own IUnknown; an aggregating outer object holds this one.
    IUnknown* Inner() { return &inner_; }

    // The class object's creation: `make` returns the new object for the outer one; an
    // aggregating outer object must ask for IUnknown; what `make` throws becomes the result.
    template <class Make>
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv, Make&& make) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        return Guarded([&]() -> HRESULT {
            IUnknown* inner = make()->Inner();
            const HRESULT hr = inner->QueryInterface(riid, ppv);
            inner->Release();
            return hr;
        });
    }

  protected:
    explicit Aggregatable(IUnknown* outer) : inner_(*this), outer_(outer ? outer : &inner_) {}
    virtual ~Aggregatable() = default;

    // The pointer for an interface other than IUnknown, or null for one it does not answer.
    virtual void* FindInterface(REFIID riid) = 0;

  private:
    class InnerUnknown : public IUnknown {
      public:
        explicit InnerUnknown(Aggregatable& o) : o_(o) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            if (!ppv) return E_POINTER;
            *ppv = riid == IID_IUnknown ? static_cast<IUnknown*>(this) : o_.FindInterface(riid);
            if (!*ppv) return E_NOINTERFACE;
            static_cast<IUnknown*>(*ppv)->AddRef();
            return S_OK;
        }
        STDMETHODIMP_(ULONG) AddRef() override {
            return static_cast<ULONG>(InterlockedIncrement(&o_.refs_));
        }
        STDMETHODIMP_(ULONG) Release() override {
            const LONG n = InterlockedDecrement(&o_.refs_);
            if (n == 0) delete &o_;
            return static_cast<ULONG>(n);
        }

      private:
        Aggregatable& o_;
    };

    LONG refs_ = 1;
    InnerUnknown inner_;
    IUnknown* outer_;
};

namespace detail {
template <class T, class = void>
struct HasCreate : std::false_type {};
template <class T>
struct HasCreate<T, std::void_t<decltype(T::Create(static_cast<IUnknown*>(nullptr), IID_IUnknown,
                                                   static_cast<void**>(nullptr)))>>
    : std::true_type {};
}  // namespace detail

// A static class object: its own references do not keep the module, LockServer does.
// A class with a static Create(outer, riid, ppv) makes its own objects (aggregation, a
// creation that can fail); otherwise T needs a default constructor and refcount 1 after new.
template <class T>
class ClassFactory : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if constexpr (detail::HasCreate<T>::value) {
            return T::Create(outer, riid, ppv);
        } else {
            if (outer) return CLASS_E_NOAGGREGATION;
            T* obj = new (std::nothrow) T();
            if (!obj) return E_OUTOFMEMORY;
            HRESULT hr = obj->QueryInterface(riid, ppv);
            obj->Release();
            return hr;
        }
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&g_locks);
        else
            InterlockedDecrement(&g_locks);
        return S_OK;
    }
};

template <class T>
inline HRESULT GetClassObject(REFCLSID wanted, REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != wanted) return CLASS_E_CLASSNOTAVAILABLE;
    static ClassFactory<T> factory;
    return factory.QueryInterface(riid, ppv);
}

inline std::wstring ModulePath(HMODULE module = g_module) {
    wchar_t buf[kMaxPathChars];
    DWORD n = GetModuleFileNameW(module, buf, kMaxPathChars);
    return std::wstring(buf, n);
}

inline std::wstring GuidText(REFGUID g) {
    wchar_t buf[40];
    int n = StringFromGUID2(g, buf, 40);
    return std::wstring(buf, n > 0 ? n - 1 : 0);
}

// Writes one value under HKEY_CLASSES_ROOT, creating the key; an empty name is the default.
inline HRESULT SetClassesValue(const std::wstring& key, const wchar_t* name,
                               const std::wstring& value) {
    RegKey k;
    LONG r = k.Create(HKEY_CLASSES_ROOT, key.c_str(), KEY_SET_VALUE);
    if (r == ERROR_SUCCESS) r = k.SetString(name, value);
    return HResultFromWin32(r);
}

inline HRESULT CreateClassesKey(const std::wstring& key) {
    RegKey k;
    return HResultFromWin32(k.Create(HKEY_CLASSES_ROOT, key.c_str(), KEY_SET_VALUE));
}

// Removes a key and everything under it; a key that is not there is no failure.
inline HRESULT DeleteTree(HKEY root, const std::wstring& key) {
    LONG r = RegDeleteTreeW(root, key.c_str());
    if (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) r = RegDeleteKeyW(root, key.c_str());
    return (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) ? S_OK : HResultFromWin32(r);
}

// Makes the settings key of that name when it is absent; what it holds stays as it is.
inline HRESULT CreateSettingKey(const wchar_t* name) {
    RegKey k;
    return HResultFromWin32(k.Create(
        HKEY_LOCAL_MACHINE, (std::wstring(kSettingsRoot) + L"\\" + name).c_str(), KEY_READ));
}

// The usual class keys: CLSID\{..} with its name, InprocServer32 = this module, "Both".
inline HRESULT RegisterInprocClass(REFCLSID clsid, const std::wstring& name) {
    const std::wstring key = L"CLSID\\" + GuidText(clsid);
    HRESULT hr = SetClassesValue(key, L"", name);
    if (SUCCEEDED(hr)) hr = SetClassesValue(key + L"\\InprocServer32", L"", ModulePath());
    if (SUCCEEDED(hr)) hr = SetClassesValue(key + L"\\InprocServer32", L"ThreadingModel", L"Both");
    return hr;
}

// ProgID\{CLSID} and ProgID\CurVer where a current version is given.
inline HRESULT RegisterProgId(const std::wstring& progId, const std::wstring& name, REFCLSID clsid,
                              const std::wstring& curVer = std::wstring()) {
    HRESULT hr = SetClassesValue(progId, L"", name);
    if (SUCCEEDED(hr)) hr = SetClassesValue(progId + L"\\CLSID", L"", GuidText(clsid));
    if (SUCCEEDED(hr) && !curVer.empty()) hr = SetClassesValue(progId + L"\\CurVer", L"", curVer);
    return hr;
}

// Registers the type library embedded in this module as its first TYPELIB resource.
inline HRESULT RegisterEmbeddedTypeLib() {
    ComPtr<ITypeLib> tl;
    std::wstring path = ModulePath();
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, tl.Put());
    if (FAILED(hr)) return hr;
    return RegisterTypeLib(tl.Get(), &path[0], nullptr);
}

inline HRESULT UnregisterEmbeddedTypeLib() {
    ComPtr<ITypeLib> tl;
    HRESULT hr = LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, tl.Put());
    if (FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    hr = tl->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid,
                           attr->syskind);
    tl->ReleaseTLibAttr(attr);
    return hr;
}

// One key under HKEY_CLASSES_ROOT and its default value; a row may also carry the class's
// threading model.
struct KeyRow {
    std::wstring key;
    std::optional<std::wstring> value;  // none: the key alone
    const wchar_t* threadingModel = nullptr;
};

// Writes the rows in order. On the first failure it deletes again, in reverse order, the keys
// of the rows it got to, and returns that failure.
inline HRESULT WriteKeyRows(const std::vector<KeyRow>& rows) {
    size_t reached = 0;
    HRESULT hr = S_OK;
    for (; reached < rows.size() && SUCCEEDED(hr); ++reached) {
        const KeyRow& row = rows[reached];
        hr = row.value ? SetClassesValue(row.key, L"", *row.value) : CreateClassesKey(row.key);
        if (SUCCEEDED(hr) && row.threadingModel)
            hr = SetClassesValue(row.key, L"ThreadingModel", row.threadingModel);
    }
    if (FAILED(hr))
        while (reached > 0) RegDeleteKeyW(HKEY_CLASSES_ROOT, rows[--reached].key.c_str());
    return hr;
}

// Deletes the rows' keys in reverse order (subkeys before their parents); true when every
// deletion succeeded.
inline bool DeleteKeyRows(const std::vector<KeyRow>& rows) {
    bool all = true;
    for (size_t i = rows.size(); i > 0; --i)
        if (RegDeleteKeyW(HKEY_CLASSES_ROOT, rows[i - 1].key.c_str()) != ERROR_SUCCESS) all = false;
    return all;
}

// Keeps the first failure of steps that are all tried, so that a half-done registration is
// cleared too.
class FirstFailure {
  public:
    void Note(HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(first_)) first_ = hr;
    }
    HRESULT Result() const { return first_; }

  private:
    HRESULT first_ = S_OK;
};

// A class served from this module with its type library and two ProgIDs.
struct ServerClass {
    const CLSID& clsid;
    const GUID& libid;
    const wchar_t* name;
    const wchar_t* progId;
    const wchar_t* independentProgId;
    bool programmable;  // marks the class as creatable from scripts
};

// The class keys under HKEY_CLASSES_ROOT, in the order they are written.
inline std::vector<KeyRow> ClassRows(const ServerClass& c) {
    const std::wstring key = L"CLSID\\" + GuidText(c.clsid);
    std::vector<KeyRow> rows = {{key, c.name},
                                {key + L"\\InprocServer32", ModulePath(), L"Both"},
                                {key + L"\\ProgID", c.progId},
                                {key + L"\\VersionIndependentProgID", c.independentProgId}};
    if (c.programmable) rows.push_back({key + L"\\Programmable", std::nullopt});
    rows.push_back({key + L"\\TypeLib", GuidText(c.libid)});
    rows.push_back({c.progId, c.name});
    rows.push_back({std::wstring(c.progId) + L"\\CLSID", GuidText(c.clsid)});
    rows.push_back({c.independentProgId, c.name});
    rows.push_back({std::wstring(c.independentProgId) + L"\\CLSID", GuidText(c.clsid)});
    rows.push_back({std::wstring(c.independentProgId) + L"\\CurVer", c.progId});
    return rows;
}

// Removes the class's keys and its type library; every step is tried.
inline HRESULT UnregisterServerClass(const ServerClass& c) {
    FirstFailure result;
    result.Note(DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + GuidText(c.clsid)));
    result.Note(DeleteTree(HKEY_CLASSES_ROOT, c.progId));
    result.Note(DeleteTree(HKEY_CLASSES_ROOT, c.independentProgId));
    const HRESULT tl = UnregisterEmbeddedTypeLib();
    if (tl != TYPE_E_REGISTRYACCESS) result.Note(tl);  // not registered: nothing to remove
    return result.Result();
}

// Registers the type library and the class keys, then the module's own `more` step; when any
// of it fails, everything is unregistered again and the failure returned.
template <class More>
inline HRESULT RegisterServerClass(const ServerClass& c, More&& more) {
    HRESULT hr = RegisterEmbeddedTypeLib();
    if (SUCCEEDED(hr)) hr = WriteKeyRows(ClassRows(c));
    if (SUCCEEDED(hr)) hr = more();
    if (FAILED(hr)) UnregisterServerClass(c);
    return hr;
}

inline HRESULT RegisterServerClass(const ServerClass& c) {
    return RegisterServerClass(c, [] { return S_OK; });
}

}  // namespace quenby::com
