// The scheme and host by which clients reach this server, for the address a WSDL document
// names: behind a balancer the request's own are the balancer's view of the upstream, so a
// configured public base URL, or the forwarding headers of a proxy this server trusts, take
// their place.
#pragma once

#include <string>
#include <vector>

namespace quenby::extension {

// What of one request counts, as the web server's variables give it.
struct RequestOrigin {
    std::string remoteAddress;
    std::string host;  // the Host header, else server name and port
    bool https = false;
    std::string forwarded;       // "Forwarded"
    std::string forwardedProto;  // "X-Forwarded-Proto"
    std::string forwardedHost;   // "X-Forwarded-Host"
};

struct PublicAddressSettings {
    std::string baseUrl;                      // empty: none configured
    std::vector<std::string> trustedProxies;  // empty: the loopback addresses
};

// The settings as the registry holds them now.
PublicAddressSettings ReadPublicAddressSettings();

// "scheme://host" and the path: the base URL when one is configured; else, from a trusted
// proxy, "Forwarded" (its first element) or the X-Forwarded pair; else the request's own.
// A forwarded value that is no plain scheme or host name is not used.
std::string PublicUrl(const RequestOrigin& origin, const PublicAddressSettings& settings,
                      const std::string& path);

}  // namespace quenby::extension
