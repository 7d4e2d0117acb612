// The WSDL's address behind a balancer: which forwarding headers count, and from whom.
#include "machine_settings.h"
#include "public_address.h"
#include "wine_test.h"

#include <gtest/gtest.h>

using namespace quenby;
using namespace quenby::extension;
using namespace quenby::test;

namespace {

// One row of the table: a request's origin and the settings in force, with the address that
// PublicUrl must give for the path "/Calc".
struct Case {
    const char* what;
    RequestOrigin origin;
    PublicAddressSettings settings;
    const char* expected;
};

// Builds a request whose own Host is "inner:8080". That name in a result shows that no forwarded
// host was used. An empty argument stands for a header that was not sent.
RequestOrigin From(const char* address, const char* proto = "", const char* host = "",
                   const char* forwarded = "") {
    RequestOrigin o;
    o.remoteAddress = address;
    o.host = "inner:8080";
    o.forwardedProto = proto;
    o.forwardedHost = host;
    o.forwarded = forwarded;
    return o;
}

class PublicAddress : public ::testing::TestWithParam<Case> {};

TEST_P(PublicAddress, NamesWhereClientsReachTheServer) {
    const Case& c = GetParam();
    EXPECT_EQ(c.expected, PublicUrl(c.origin, c.settings, "/Calc")) << c.what;
}

const PublicAddressSettings kDefaults;
const PublicAddressSettings kTrustsOne{"", {"10.0.0.5", "10.0.0.6"}};
// The base ends in a slash and the path begins with one; the result must hold just one. A
// configured base also wins over headers from a heeded sender.
const PublicAddressSettings kBase{"https://soap.example.com/api/", {}};

// Scheme and host are settled separately: with only the scheme forwarded, the request's own host
// stays. In a chain the first element counts, so "https, http" gives https. Forwarded goes before
// the X-Forwarded pair when both are present. A value that is not http or https, or a host with
// characters such as quotes and angle brackets, is dropped in favour of the request's own.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublicAddress,
    ::testing::Values(
        Case{"no headers", From("127.0.0.1"), kDefaults, "http://inner:8080/Calc"},
        Case{"loopback proxy", From("127.0.0.1", "https", "pub.example:8443"), kDefaults,
             "https://pub.example:8443/Calc"},
        Case{"only the scheme forwarded", From("127.0.0.2", "HTTPS"), kDefaults,
             "https://inner:8080/Calc"},
        Case{"untrusted sender", From("10.0.0.9", "https", "pub.example"), kDefaults,
             "http://inner:8080/Calc"},
        Case{"listed proxy", From("10.0.0.6", "https", "pub.example"), kTrustsOne,
             "https://pub.example/Calc"},
        Case{"loopback not listed", From("127.0.0.1", "https", "pub.example"), kTrustsOne,
             "http://inner:8080/Calc"},
        Case{"chain of proxies", From("127.0.0.1", "https, http", "pub.example, inner2"), kDefaults,
             "https://pub.example/Calc"},
        Case{"Forwarded first element, before X-Forwarded",
             From("127.0.0.1", "http", "other",
                  "for=1.2.3.4;proto=https;host=\"pub.example\", for=5.6.7.8;proto=http;host=x"),
             kDefaults, "https://pub.example/Calc"},
        Case{"values that are no scheme or host",
             From("127.0.0.1", "javascript", "pub.example\"><x"), kDefaults,
             "http://inner:8080/Calc"},
        Case{"a configured base", From("127.0.0.1", "http", "pub.example"), kBase,
             "https://soap.example.com/api/Calc"}));

// The two settings as the registry holds them, and what their absence means.
TEST(PublicAddressSettingsRead, TakesTheBaseAndTheListOfProxies) {
    // The keys are removed first, so that absence is what is read, whatever an earlier run left in
    // the registry.
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kPublicBaseUrlKey);
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kTrustedProxiesKey);
    PublicAddressSettings none = ReadPublicAddressSettings();
    EXPECT_EQ("", none.baseUrl);
    EXPECT_TRUE(none.trustedProxies.empty());

    SetRegistryDefault(HKEY_LOCAL_MACHINE, kPublicBaseUrlKey, L" https://soap.example.com ");
    // Commas, blanks and tabs all separate addresses, and the comma at the end must not add an
    // empty entry.
    SetRegistryDefault(HKEY_LOCAL_MACHINE, kTrustedProxiesKey, L"10.0.0.5, 10.0.0.6\t10.0.0.7,");
    PublicAddressSettings some = ReadPublicAddressSettings();
    // The values are already held in `some`, so the keys can go before the checks and later tests
    // find none.
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kPublicBaseUrlKey);
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kTrustedProxiesKey);
    EXPECT_EQ("https://soap.example.com", some.baseUrl);
    EXPECT_EQ((std::vector<std::string>{"10.0.0.5", "10.0.0.6", "10.0.0.7"}), some.trustedProxies);
}

}  // namespace
