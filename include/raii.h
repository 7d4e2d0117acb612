// Small owners for the Windows and COM resources every deliverable handles, so that
// each is released on every path, exceptions included.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace quenby {

// A failing step inside an operation; the operation's boundary turns it into its result. A
// failure that no call reported carries a short internal text as well, never sent or logged.
// A failed HRESULT raised as an exception, with the place (source file and line) that raised
// it: the line of the throw, or of the Check call.
class HResultError : public std::exception {
  public:
    explicit HResultError(HRESULT hr, const char* note = nullptr,
                          const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : hr_(hr), note_(note), file_(file), line_(line) {}
    HRESULT hr() const { return hr_; }
    bool HasNote() const { return note_ != nullptr; }
    const char* what() const noexcept override { return note_ ? note_ : "HRESULT failure"; }
    const char* File() const { return file_; }
    int Line() const { return line_; }

  private:
    HRESULT hr_;
    const char* note_;
    const char* file_;
    int line_;
};

// The layers' one idiom for an HRESULT that must have succeeded: raises a failure (with the
// caller's place), and passes a success code (S_OK, S_FALSE, ...) on.
inline HRESULT Check(HRESULT hr, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (FAILED(hr)) throw HResultError(hr, nullptr, file, line);
    return hr;
}

// What a boundary makes of each kind of failure: a raised HRESULT becomes the result, memory
// exhaustion E_OUTOFMEMORY, anything else E_UNEXPECTED. A deliverable that also reports
// failures passes a policy of the same shape.
struct PlainBoundary {
    HRESULT Raised(const HResultError& e) const { return e.hr(); }
    HRESULT OutOfMemory() const { return E_OUTOFMEMORY; }
    HRESULT Other() const { return E_UNEXPECTED; }
};

// For a boundary whose callers tell only HRESULTs apart from E_UNEXPECTED.
struct NoMemoryIsUnexpected : PlainBoundary {
    HRESULT OutOfMemory() const { return E_UNEXPECTED; }
};

// The boundary of an operation.
template <class F, class Policy = PlainBoundary>
HRESULT Guarded(F&& body, const Policy& policy = Policy()) {
    try {
        return body();
    } catch (const HResultError& e) {
        return policy.Raised(e);
    } catch (const std::bad_alloc&) {
        return policy.OutOfMemory();
    } catch (...) {
        return policy.Other();
    }
}

// A Win32 error code as an HRESULT (0x8007xxxx), success staying S_OK.
inline HRESULT HResultFromWin32(LONG err) {
    return err <= 0 ? static_cast<HRESULT>(err)
                    : static_cast<HRESULT>((err & 0x0000FFFF) | 0x80070000);
}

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

// A type or function description borrowed from an ITypeInfo, given back when it goes; it
// keeps a reference to the ITypeInfo until then. Constructed from an ITypeInfo it raises a
// failing fetch; empty, Fetch reports it.
inline void ReleaseTypeInfoPart(ITypeInfo* info, TYPEATTR* a) { info->ReleaseTypeAttr(a); }
inline void ReleaseTypeInfoPart(ITypeInfo* info, FUNCDESC* f) { info->ReleaseFuncDesc(f); }

template <class T>
class TypeInfoPart {
  public:
    TypeInfoPart(const TypeInfoPart&) = delete;
    TypeInfoPart& operator=(const TypeInfoPart&) = delete;
    ~TypeInfoPart() { Reset(); }

    const T* operator->() const { return part_; }
    const T* Get() const { return part_; }
    void Reset() {
        if (part_) ReleaseTypeInfoPart(info_.Get(), std::exchange(part_, nullptr));
        info_ = nullptr;
    }

  protected:
    TypeInfoPart() = default;
    // Keeps what a GetTypeAttr or GetFuncDesc call of the ITypeInfo wrote into Slot().
    HRESULT Keep(ITypeInfo* info, HRESULT hr) {
        if (FAILED(hr))
            part_ = nullptr;
        else
            info_ = ComPtr<ITypeInfo>(info);
        return hr;
    }
    T** Slot() {
        Reset();
        return &part_;
    }

  private:
    ComPtr<ITypeInfo> info_;
    T* part_ = nullptr;
};

class TypeAttr : public TypeInfoPart<TYPEATTR> {
  public:
    TypeAttr() = default;
    explicit TypeAttr(ITypeInfo* info) { Check(Fetch(info)); }
    HRESULT Fetch(ITypeInfo* info) {
        TYPEATTR** slot = Slot();
        return Keep(info, info->GetTypeAttr(slot));
    }
};

class FuncDesc : public TypeInfoPart<FUNCDESC> {
  public:
    FuncDesc() = default;
    FuncDesc(ITypeInfo* info, UINT index) { Check(Fetch(info, index)); }
    HRESULT Fetch(ITypeInfo* info, UINT index) {
        FUNCDESC** slot = Slot();
        return Keep(info, info->GetFuncDesc(index, slot));
    }
};

class RegKey {
  public:
    RegKey() = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    RegKey(RegKey&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    RegKey& operator=(RegKey&& o) noexcept {
        if (this != &o) {
            Close();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    ~RegKey() { Close(); }

    LONG Open(HKEY root, const wchar_t* sub, REGSAM sam = KEY_READ) {
        Close();
        return RegOpenKeyExW(root, sub, 0, sam, &h_);
    }
    LONG Create(HKEY root, const wchar_t* sub, REGSAM sam = KEY_ALL_ACCESS) {
        Close();
        return RegCreateKeyExW(root, sub, 0, nullptr, 0, sam, nullptr, &h_, nullptr);
    }
    // Reads a string value; an empty name reads the default value.
    LONG GetString(const wchar_t* name, std::wstring& out) const;
    LONG SetString(const wchar_t* name, const std::wstring& value) const {
        return RegSetValueExW(h_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    LONG GetDword(const wchar_t* name, DWORD& out) const {
        DWORD type = 0, size = sizeof(out);
        LONG r = RegQueryValueExW(h_, name, nullptr, &type, reinterpret_cast<BYTE*>(&out), &size);
        if (r == ERROR_SUCCESS && type != REG_DWORD) return ERROR_INVALID_DATA;
        return r;
    }
    LONG SetDword(const wchar_t* name, DWORD value) const {
        return RegSetValueExW(h_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                              sizeof(value));
    }

    HKEY Get() const { return h_; }
    HKEY* Put() {
        Close();
        return &h_;
    }
    explicit operator bool() const { return h_ != nullptr; }
    void Close() {
        if (h_) RegCloseKey(std::exchange(h_, nullptr));
    }

  private:
    HKEY h_ = nullptr;
};

// Owns a kernel handle; both NULL and INVALID_HANDLE_VALUE count as none.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            Reset(std::exchange(o.h_, nullptr));
        }
        return *this;
    }
    ~Handle() { Reset(); }

    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return Valid(); }
    void Reset(HANDLE h = nullptr) {
        if (Valid()) CloseHandle(h_);
        h_ = h;
    }
    HANDLE Detach() { return std::exchange(h_, nullptr); }

  private:
    HANDLE h_ = nullptr;
};

class CriticalSection {
  public:
    CriticalSection() { InitializeCriticalSection(&cs_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection() { DeleteCriticalSection(&cs_); }
    void Enter() { EnterCriticalSection(&cs_); }
    void Leave() { LeaveCriticalSection(&cs_); }
    CRITICAL_SECTION* Native() { return &cs_; }

  private:
    CRITICAL_SECTION cs_;
};

class Lock {
  public:
    explicit Lock(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() { cs_.Leave(); }

  private:
    CriticalSection& cs_;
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

using BlockAllocator = HGLOBAL(WINAPI*)(UINT flags, SIZE_T bytes);

// A stream over a growable block of global memory that it frees with itself; E_OUTOFMEMORY
// when the block cannot be had. The allocator lets a test refuse the block.
inline HRESULT CreateMemoryStream(IStream** out, BlockAllocator allocate = &GlobalAlloc) {
    if (!out) return E_POINTER;
    *out = nullptr;
    HGLOBAL block = allocate(GMEM_MOVEABLE, 0);
    if (!block) return E_OUTOFMEMORY;
    const HRESULT hr = CreateStreamOnHGlobal(block, TRUE, out);
    if (FAILED(hr)) GlobalFree(block);
    return hr;
}
inline ComPtr<IStream> NewMemoryStream() {
    ComPtr<IStream> stream;
    Check(CreateMemoryStream(stream.Put()));
    return stream;
}

// The whole of a stream made above, whatever its seek position, which it leaves alone.
inline std::vector<std::uint8_t> MemoryStreamBytes(IStream* stream) {
    if (!stream) throw HResultError(E_POINTER);
    STATSTG stat = {};
    Check(stream->Stat(&stat, STATFLAG_NONAME));
    if (stat.cbSize.HighPart != 0) throw HResultError(E_OUTOFMEMORY);
    std::vector<std::uint8_t> bytes(stat.cbSize.LowPart);
    if (bytes.empty()) return bytes;
    HGLOBAL block = nullptr;
    Check(GetHGlobalFromStream(stream, &block));
    const void* data = GlobalLock(block);
    if (!data) throw HResultError(E_OUTOFMEMORY);
    std::memcpy(bytes.data(), data, bytes.size());
    GlobalUnlock(block);
    return bytes;
}

// Narrow text of the system ANSI code page to UTF-16 and back.
inline std::wstring AnsiToWide(const char* s, int len = -1, UINT codePage = CP_ACP) {
    if (!s) return std::wstring();
    if (len < 0) len = static_cast<int>(strlen(s));
    if (len == 0) return std::wstring();
    int n = MultiByteToWideChar(codePage, 0, s, len, nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, s, len, &w[0], n);
    return w;
}
inline std::wstring AnsiToWide(const std::string& s, UINT codePage = CP_ACP) {
    return AnsiToWide(s.data(), static_cast<int>(s.size()), codePage);
}
inline std::string WideToAnsi(const wchar_t* s, int len = -1, UINT codePage = CP_ACP) {
    if (!s) return std::string();
    if (len < 0) len = static_cast<int>(wcslen(s));
    if (len == 0) return std::string();
    int n = WideCharToMultiByte(codePage, 0, s, len, nullptr, 0, nullptr, nullptr);
    std::string a(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, s, len, &a[0], n, nullptr, nullptr);
    return a;
}
inline std::string WideToAnsi(const std::wstring& s, UINT codePage = CP_ACP) {
    return WideToAnsi(s.data(), static_cast<int>(s.size()), codePage);
}

inline Bstr Bstr::FromAnsi(const std::string& s) { return Bstr(AnsiToWide(s)); }
inline std::string Bstr::Ansi() const {
    return b_ ? WideToAnsi(b_, static_cast<int>(SysStringLen(b_))) : std::string();
}

inline LONG RegKey::GetString(const wchar_t* name, std::wstring& out) const {
    DWORD type = 0, size = 0;
    LONG r = RegQueryValueExW(h_, name, nullptr, &type, nullptr, &size);
    if (r != ERROR_SUCCESS) return r;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    r = RegQueryValueExW(h_, name, nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &size);
    if (r != ERROR_SUCCESS) return r;
    buf.resize(wcsnlen(buf.c_str(), size / sizeof(wchar_t)));
    out = std::move(buf);
    return ERROR_SUCCESS;
}

}  // namespace quenby
