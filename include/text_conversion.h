// The one home of text conversion between UTF-16 and narrow text of a code page: the system
// ANSI code page unless another is named, UTF-8 among them.
#pragma once

#include <windows.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

namespace quenby {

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
// Whether the bytes are UTF-8 throughout: false for a byte that starts no character, a
// character cut short, an overlong form or an encoded surrogate, which a conversion would
// put U+FFFD in place of.
inline bool IsUtf8(const char* s, size_t size) {
    if (size == 0) return true;
    if (size > static_cast<size_t>(INT_MAX)) return false;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, static_cast<int>(size), nullptr,
                               0) > 0;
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

}  // namespace quenby
