// Owners of COM resources: interface references, BSTRs, VARIANTs and an apartment joined for
// a scope, each released on every path, exceptions included.
#pragma once

#include "errors.h"
#include "text_conversion.h"

#include <windows.h>
#include <objbase.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstddef>
#include <string>
#include <utility>

namespace quenby {

template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    explicit ComPtr(T* p, bool addRef = true) : p_(p) {
        if (p_ && addRef) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(const ComPtr& o) {
        if (this != &o) {
            if (o.p_) o.p_->AddRef();
            Reset();
            p_ = o.p_;
        }
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        if (this != &o) {
            Reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Releases what it holds and offers its slot to an out-parameter.
    T** Put() {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    void Reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    void Attach(T* p) {
        Reset();
        p_ = p;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    // Hands a new reference to an out-parameter.
    HRESULT CopyTo(T** out) const {
        if (!out) return E_POINTER;
        *out = p_;
        if (p_) p_->AddRef();
        return S_OK;
    }
    template <class U>
    HRESULT As(ComPtr<U>& out) const {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(__uuidof(U), out.PutVoid());
    }
    HRESULT CreateInstance(REFCLSID clsid, DWORD ctx = CLSCTX_INPROC_SERVER) {
        return CoCreateInstance(clsid, nullptr, ctx, __uuidof(T), PutVoid());
    }

  private:
    T* p_ = nullptr;
};

class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(const wchar_t* s) : b_(s ? SysAllocString(s) : nullptr) {
        if (s && !b_) throw HResultError(E_OUTOFMEMORY);
    }
    explicit Bstr(const std::wstring& s)
        : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {
        if (!b_) throw HResultError(E_OUTOFMEMORY);
    }
    Bstr(Bstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    Bstr& operator=(Bstr&& o) noexcept {
        std::swap(b_, o.b_);
        return *this;
    }
    ~Bstr() { Reset(); }

    // A copy allocates and can fail, so it is asked for by name, never made silently;
    // E_OUTOFMEMORY is raised.
    Bstr Copy() const {
        Bstr r;
        r.b_ = b_ ? SysAllocStringLen(b_, SysStringLen(b_)) : nullptr;
        if (b_ && !r.b_) throw HResultError(E_OUTOFMEMORY);
        return r;
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    // Takes ownership of a BSTR some call returned.
    static Bstr Own(BSTR b) {
        Bstr r;
        r.b_ = b;
        return r;
    }
    // Converts narrow text of the system ANSI code page.
    static Bstr FromAnsi(const std::string& s);

    BSTR Get() const { return b_; }
    BSTR* Put() {
        Reset();
        return &b_;
    }
    BSTR Detach() { return std::exchange(b_, nullptr); }
    void Reset() {
        if (b_) SysFreeString(std::exchange(b_, nullptr));
    }
    UINT Length() const { return b_ ? SysStringLen(b_) : 0; }
    std::wstring Str() const { return b_ ? std::wstring(b_, SysStringLen(b_)) : std::wstring(); }
    std::string Ansi() const;

  private:
    BSTR b_ = nullptr;
};

class Variant {
  public:
    Variant() { VariantInit(&v_); }
    // Moves take the value as it is: a copy would turn a null BSTR into an allocated empty
    // one that an out-parameter's callee overwrites without freeing.
    Variant(Variant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
    Variant& operator=(Variant&& o) noexcept {
        if (this != &o) {
            Clear();
            v_ = o.v_;
            VariantInit(&o.v_);
        }
        return *this;
    }
    ~Variant() { VariantClear(&v_); }

    // VariantCopy allocates and can fail, so a copy is asked for by name and its failure
    // raised.
    Variant Copy() const {
        Variant r;
        Check(VariantCopy(&r.v_, const_cast<VARIANT*>(&v_)));
        return r;
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    static Variant FromBstr(const std::wstring& s) {
        Variant v;
        v.v_.bstrVal = Bstr(s).Detach();
        v.v_.vt = VT_BSTR;
        return v;
    }
    static Variant FromBool(bool b) {
        Variant v;
        v.v_.vt = VT_BOOL;
        v.v_.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }
    static Variant FromLong(LONG l) {
        Variant v;
        v.v_.vt = VT_I4;
        v.v_.lVal = l;
        return v;
    }
    // Holds a new reference to the interface.
    static Variant FromDispatch(IDispatch* p) {
        Variant v;
        v.v_.vt = VT_DISPATCH;
        v.v_.pdispVal = p;
        if (p) p->AddRef();
        return v;
    }

    VARIANT* Get() { return &v_; }
    const VARIANT* Get() const { return &v_; }
    VARIANT* operator->() { return &v_; }
    // Clears what it holds and offers itself to an out-parameter.
    VARIANT* Put() {
        Clear();
        return &v_;
    }
    void Clear() { VariantClear(&v_); }

  private:
    VARIANT v_;
};

// Joins an apartment for a scope; leaves it only if the join succeeded.
class ComInit {
  public:
    explicit ComInit(DWORD model = COINIT_MULTITHREADED) : hr_(CoInitializeEx(nullptr, model)) {}
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    ~ComInit() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    HRESULT hr() const { return hr_; }

  private:
    HRESULT hr_;
};

inline Bstr Bstr::FromAnsi(const std::string& s) { return Bstr(AnsiToWide(s)); }
inline std::string Bstr::Ansi() const {
    return b_ ? WideToAnsi(b_, static_cast<int>(SysStringLen(b_))) : std::string();
}

}  // namespace quenby
