// Plumbing the in-process COM servers share: module counts for DllCanUnloadNow, a class
// factory, and the registry and type-library steps of self-registration. Each server keeps
// its own identities and decides what to register.
#pragma once

#include "raii.h"

#include <new>
#include <string>
#include <type_traits>

namespace quenby::com {

// Live objects and LockServer locks of this module.
inline LONG g_objects = 0;
inline LONG g_locks = 0;
inline HMODULE g_module = nullptr;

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
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, buf, MAX_PATH);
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

// The machine's settings live under this key of HKEY_LOCAL_MACHINE, each in a key of its own.
inline constexpr wchar_t kSettingsRoot[] = L"Software\\Quenby\\SOAP";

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

}  // namespace quenby::com
