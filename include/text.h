// The small text rules of HTTP headers and parameters: case folding and trimming of ASCII.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace quenby {

// ASCII letters folded to lower case; other bytes unchanged.
inline std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

inline bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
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
