// Owners of Windows resources: registry keys, kernel handles and critical sections with
// their scoped lock, each released on every path, exceptions included.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>
#include <utility>

namespace quenby {

// Move-only and scope-bound wrappers that tie a Windows resource to an object's lifetime. RegKey
// and Handle hold one raw value each: a move empties the source, so one object closes it, and
// taking a new value closes the old one first. RegKey hands back the registry calls' own error
// codes instead of throwing, so callers check each result. Lock enters a CriticalSection on
// construction and leaves it on destruction, so the section must outlive each Lock on it.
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

    // The old key is closed before the call, so root must not be the key this object holds. On
    // failure the object is left without its former key.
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
        // The registry counts bytes and wants the terminator included: "ab" is stored as (2 + 1) *
        // 2 = 6 bytes.
        return RegSetValueExW(h_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    LONG GetDword(const wchar_t* name, DWORD& out) const {
        DWORD type = 0, size = sizeof(out);
        LONG r = RegQueryValueExW(h_, name, nullptr, &type, reinterpret_cast<BYTE*>(&out), &size);
        // The value's bytes may already be in out here, so out means something only on
        // ERROR_SUCCESS.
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
        // The member is nulled as the key is closed, so a second Close or the destructor does
        // nothing.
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
    // Both values are tested because Win32 calls differ in how they report failure: CreateFile
    // gives INVALID_HANDLE_VALUE, CreateEvent gives NULL.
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
    // Windows does not allow a critical section object to be copied or moved, so the wrapper stays
    // where it was built.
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

inline LONG RegKey::GetString(const wchar_t* name, std::wstring& out) const {
    DWORD type = 0, size = 0;
    LONG r = RegQueryValueExW(h_, name, nullptr, &type, nullptr, &size);
    if (r != ERROR_SUCCESS) return r;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    // One spare character keeps the buffer terminated even when the stored data lacks its
    // terminator.
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    r = RegQueryValueExW(h_, name, nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &size);
    if (r != ERROR_SUCCESS) return r;
    // Cuts at the first null within the bytes read: "ab" stored with its terminator has size 6, so
    // buf starts with 4 characters and ends with 2.
    buf.resize(wcsnlen(buf.c_str(), size / sizeof(wchar_t)));
    out = std::move(buf);
    return ERROR_SUCCESS;
}

}  // namespace quenby
