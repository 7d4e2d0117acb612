// The one home of text conversion between UTF-16 and narrow text of a code page: the system
// ANSI code page unless another is named, UTF-8 among them.
#pragma once

#include <windows.h>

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
