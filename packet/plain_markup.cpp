#include "plain_markup.h"

#include "soap_names.h"

#include <type_traits>

namespace quenby {
namespace {

bool IsAsciiLetter(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsAsciiDigit(unsigned c) { return c >= '0' && c <= '9'; }

bool IsPlainTextChar(unsigned c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '{' || c == '}' || c == '-' || c == ':' ||
           c == '.' || c == '_' || c == '#' || c == '/';
}

template <class Char>
bool IsPlainTextOf(std::basic_string_view<Char> text) {
    if (text.empty()) return false;
    for (const Char ch : text) {
        const auto c = static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(ch));
        if (!IsPlainTextChar(c)) return false;
    }
    return true;
}

}  // namespace

bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > kMostPlainName) return false;
    const auto first = static_cast<unsigned char>(name[0]);
    if (!IsAsciiLetter(first) && first != '_') return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_' && c != '-' && c != '.') return false;
    }
    return true;
}

bool IsPlainPrefix(std::string_view prefix) {
    if (!IsPlainName(prefix)) return false;
    if (prefix.size() >= 3 && (prefix[0] | 0x20) == 'x' && (prefix[1] | 0x20) == 'm' &&
        (prefix[2] | 0x20) == 'l')
        return false;
    for (const char* standard : StandardPrefixes)
        if (prefix == standard) return false;
    return true;
}

bool IsPlainText(std::string_view text) { return IsPlainTextOf(text); }

bool IsPlainText(std::wstring_view text) { return IsPlainTextOf(text); }

}  // namespace quenby
