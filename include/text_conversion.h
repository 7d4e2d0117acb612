// The one home of text conversion: UTF-16 from and to the narrow text of a code page (the system
// ANSI code page unless another is named, UTF-8 among them), and from UTF-16 bytes.
#pragma once

#include <windows.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

namespace quenby {

constexpr UINT kCodePageUtf16Le = 1200;
constexpr UINT kCodePageUtf16Be = 1201;

// Narrow text of a code page as UTF-16; false when the code page cannot read it.
inline bool NarrowToWide(const char* s, int len, UINT codePage, std::wstring& out) {
    out.clear();
    if (len == 0) return true;
    const int n = MultiByteToWideChar(codePage, 0, s, len, nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(codePage, 0, s, len, &out[0], n);
    return true;
}

// Narrow text of the system ANSI code page to UTF-16 and back; what cannot be read is empty.
inline std::wstring AnsiToWide(const char* s, int len = -1, UINT codePage = CP_ACP) {
    std::wstring w;
    if (!s) return w;
    if (len < 0) len = static_cast<int>(strlen(s));
    NarrowToWide(s, len, codePage, w);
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

inline std::string Utf8FromWide(const std::wstring& s) { return WideToAnsi(s, CP_UTF8); }

// Narrow text of the system ANSI code page as UTF-8.
inline std::string Utf8FromAnsi(const std::string& ansi) {
    // Every ANSI code page keeps ASCII as it is, and so does UTF-8.
    for (const char c : ansi)
        if (static_cast<unsigned char>(c) >= 0x80) return WideToAnsi(AnsiToWide(ansi), CP_UTF8);
    return ansi;
}

// UTF-16 bytes in the order of that code page (1200 or 1201) as text; an odd last byte is
// left out.
inline std::wstring Utf16Text(const std::string& bytes, UINT codePage) {
    std::wstring text(bytes.size() / 2, L'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(bytes[2 * i]);
        const auto b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
        text[i] =
            static_cast<wchar_t>(codePage == kCodePageUtf16Le ? (b1 << 8 | b0) : (b0 << 8 | b1));
    }
    return text;
}

}  // namespace quenby
