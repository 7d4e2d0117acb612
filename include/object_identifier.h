// The identifier of a server object that lives per client object, as it travels in the HTTP
// header and the SOAP Header entry: 32 hexadecimal digits, or, on a server given a route,
// "<route>.<32 hexadecimal digits>". Both ends take it only in that bounded, header-safe form.
#pragma once

#include <cstddef>
#include <string>

namespace quenby {

// Its name in the HTTP request and answer, and the answer's header naming an object the
// server does not hold.
inline constexpr char kObjectHttpHeader[] = "Quenby-Object";
inline constexpr char kObjectLostHttpHeader[] = "Quenby-Object-Lost";

inline constexpr size_t kObjectIdDigits = 32;
inline constexpr size_t kMaxObjectRouteChars = 32;
inline constexpr size_t kMaxObjectIdChars = kMaxObjectRouteChars + 1 + kObjectIdDigits;

// A route: 1 to 32 letters, digits or '-' (ASCII only).
template <typename Char>
bool IsObjectRoute(const std::basic_string<Char>& route) {
    if (route.empty() || route.size() > kMaxObjectRouteChars) return false;
    for (Char c : route)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-'))
            return false;
    return true;
}

// An identifier in the form above; anything else names no object and goes into no header.
template <typename Char>
bool IsObjectIdText(const std::basic_string<Char>& id) {
    if (id.size() < kObjectIdDigits || id.size() > kMaxObjectIdChars) return false;
    const size_t start = id.size() - kObjectIdDigits;
    for (size_t i = start; i < id.size(); ++i) {
        const Char c = id[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    if (start == 0) return true;
    return id[start - 1] == '.' && IsObjectRoute(id.substr(0, start - 1));
}

// A name a request gave that may go back in a header as it came, whether or not it is an
// identifier: up to kMaxObjectIdChars letters, digits, '.' or '-'.
inline bool IsHeaderSafeObjectName(const std::string& name) {
    if (name.empty() || name.size() > kMaxObjectIdChars) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.'))
            return false;
    return true;
}

}  // namespace quenby
