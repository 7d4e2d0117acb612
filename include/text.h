// The small text rules of HTTP headers and parameters: case folding and trimming of ASCII.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace quenby {

// ASCII letters folded to lower case; other bytes unchanged. Folded here rather than by the
// C runtime's locale-aware tolower, which costs a library call per byte.
inline char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), LowerAscii);
    return s;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// The text without the characters of `blanks` at either end.
inline std::string Trim(const std::string& s, const char* blanks = " \t") {
    const std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return std::string();
    const std::size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

}  // namespace quenby
