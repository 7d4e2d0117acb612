// Where this system keeps its machine-wide settings, their names, and the length limit its stored
// texts (paths, URLs, namespaces) keep.
#pragma once

#include <windows.h>

// A macro as well, so that narrow and wide names are made from one text.
#define QUENBY_SETTINGS_ROOT "Software\\Quenby\\SOAP"

namespace quenby {

// Under HKEY_LOCAL_MACHINE; each setting is a key of its own whose default value holds it.
inline constexpr wchar_t kSettingsRoot[] = L"" QUENBY_SETTINGS_ROOT;
inline constexpr char kSettingsRootA[] = QUENBY_SETTINGS_ROOT;
inline constexpr wchar_t kCatalogFileKey[] = L"" QUENBY_SETTINGS_ROOT "\\CatalogFile";
inline constexpr char kCatalogFileKeyA[] = QUENBY_SETTINGS_ROOT "\\CatalogFile";

// The transport's settings, keys of their own under the root: the files a request and a
// response are copied to (Bench writes its request to the first), and the key whose values
// tune the exchange.
inline constexpr wchar_t kRequestFileKey[] = L"HttpRequestFile";
inline constexpr wchar_t kResponseFileKey[] = L"HttpResponseFile";
inline constexpr wchar_t kSettingsKey[] = L"Settings";
inline constexpr wchar_t kResponseTimeoutValue[] = L"ResponseTimeout";

// Credentials a client sends to an endpoint: a subkey per endpoint (EndpointName) holding
// the user name in kCredentialUserValue and the protected password in kCredentialPasswordValue.
inline constexpr wchar_t kCredentialsKey[] = L"" QUENBY_SETTINGS_ROOT "\\Credentials";
inline constexpr wchar_t kCredentialUserValue[] = L"User";
inline constexpr wchar_t kCredentialPasswordValue[] = L"Password";

// Where a server behind a balancer says clients reach it, for the WSDL's address: the key
// kPublicBaseUrlKey's default value ("https://soap.example.com", a path allowed) replaces
// scheme and host; else the forwarding headers count when the request came from an address
// in kTrustedProxiesKey's default value (addresses separated by blanks or commas; when absent,
// the loopback addresses).
inline constexpr wchar_t kPublicBaseUrlKey[] = L"" QUENBY_SETTINGS_ROOT "\\PublicBaseUrl";
inline constexpr wchar_t kTrustedProxiesKey[] = L"" QUENBY_SETTINGS_ROOT "\\TrustedProxies";

// The web-server extension's settings for objects that live per client object: named DWORD
// values of the "Settings" key, the path below in full. How long an object may stay idle before it
// is released, in milliseconds, and how many such objects one serving process holds at most.
inline constexpr wchar_t kServerSettingsKey[] = L"" QUENBY_SETTINGS_ROOT "\\Settings";
inline constexpr wchar_t kObjectLeaseValue[] = L"ObjectLease";
inline constexpr wchar_t kObjectLimitValue[] = L"ObjectLimit";
// A string value: the route this server's object identifiers begin with (object_identifier.h),
// so that a balancer in front of several servers sends each object's calls to its own.
inline constexpr wchar_t kObjectRouteValue[] = L"ObjectRoute";
inline constexpr DWORD kDefaultObjectLeaseMs = 10 * 60 * 1000;
inline constexpr DWORD kDefaultObjectLimit = 10000;

// The platform's MAX_PATH: stored paths, URLs and namespaces are read and kept in fields of
// this many characters, the terminating zero included where a field has one.
inline constexpr DWORD kMaxPathChars = 260;

}  // namespace quenby
