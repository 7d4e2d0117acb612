#include "public_address.h"

#include "machine_settings.h"
#include "system_owners.h"
#include "text.h"
#include "text_conversion.h"

namespace quenby::extension {
namespace {

// The first of a list a chain of proxies appended to: what the client-facing one saw.
std::string FirstOfList(const std::string& value) { return Trim(value.substr(0, value.find(','))); }

bool PlainScheme(const std::string& s) { return s == "http" || s == "https"; }

// A name, an IPv4 address or a bracketed IPv6 one, with an optional port.
bool PlainHost(const std::string& h) {
    return !h.empty() && h.size() < 256 &&
           h.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
               "0123456789.-:[]") == std::string::npos;
}

bool Trusted(const std::string& address, const PublicAddressSettings& settings) {
    if (settings.trustedProxies.empty())
        return address.compare(0, 4, "127.") == 0 || address == "::1";
    for (const auto& a : settings.trustedProxies)
        if (a == address) return true;
    return false;
}

// The proto and host parameters of Forwarded's first element (RFC 7239), quotes removed.
void ReadForwarded(const std::string& value, std::string& proto, std::string& host) {
    const std::string first = value.substr(0, value.find(','));
    size_t at = 0;
    while (at <= first.size()) {
        size_t end = first.find(';', at);
        if (end == std::string::npos) end = first.size();
        const std::string pair = Trim(first.substr(at, end - at));
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) {
            std::string v = Trim(pair.substr(eq + 1));
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            const std::string name = Lower(Trim(pair.substr(0, eq)));
            if (name == "proto") proto = Lower(v);
            if (name == "host") host = v;
        }
        at = end + 1;
    }
}

}  // namespace

PublicAddressSettings ReadPublicAddressSettings() {
    PublicAddressSettings s;
    RegKey key;
    std::wstring text;
    if (key.Open(HKEY_LOCAL_MACHINE, kPublicBaseUrlKey) == ERROR_SUCCESS &&
        key.GetString(L"", text) == ERROR_SUCCESS)
        s.baseUrl = Trim(WideToAnsi(text, CP_UTF8));
    text.clear();
    if (key.Open(HKEY_LOCAL_MACHINE, kTrustedProxiesKey) == ERROR_SUCCESS &&
        key.GetString(L"", text) == ERROR_SUCCESS) {
        const std::string list = WideToAnsi(text, CP_UTF8);
        size_t at = 0;
        while (at < list.size()) {
            const size_t start = list.find_first_not_of(" \t,", at);
            if (start == std::string::npos) break;
            size_t end = list.find_first_of(" \t,", start);
            if (end == std::string::npos) end = list.size();
            s.trustedProxies.push_back(list.substr(start, end - start));
            at = end;
        }
    }
    return s;
}

std::string PublicUrl(const RequestOrigin& origin, const PublicAddressSettings& settings,
                      const std::string& path) {
    if (!settings.baseUrl.empty()) {
        std::string base = settings.baseUrl;
        while (!base.empty() && base.back() == '/') base.pop_back();
        return base + path;
    }
    std::string scheme = origin.https ? "https" : "http";
    std::string host = origin.host;
    if (Trusted(origin.remoteAddress, settings)) {
        std::string proto, forwardedHost;
        if (!origin.forwarded.empty()) {
            ReadForwarded(origin.forwarded, proto, forwardedHost);
        } else {
            proto = Lower(FirstOfList(origin.forwardedProto));
            forwardedHost = FirstOfList(origin.forwardedHost);
        }
        if (PlainScheme(proto)) scheme = proto;
        if (PlainHost(forwardedHost)) host = forwardedHost;
    }
    return scheme + "://" + host + path;
}

}  // namespace quenby::extension
