// The credentials a client machine sends to an endpoint, kept under HKEY_LOCAL_MACHINE at
// kCredentialsKey: written by the configuration utility, read by the surrogate. The password
// is stored protected for this machine by the platform's data protection; only the user
// name is stored as text.
#pragma once

#include "errors.h"
#include "machine_settings.h"
#include "system_owners.h"
#include "text.h"
#include "text_conversion.h"

#include <wincrypt.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quenby {

struct EndpointCredentials {
    std::string endpoint;  // EndpointName
    std::string user;      // UTF-8
    std::string password;  // UTF-8; empty when it was not asked for
};

// "https://host:port", the host in lower case: one name for every URL of one endpoint.
inline std::string EndpointName(bool secure, const std::string& host, unsigned short port) {
    return (secure ? "https://" : "http://") + Lower(host) + ":" + std::to_string(port);
}

inline LONG StoreCredentials(const EndpointCredentials& c) {
    DATA_BLOB plain{static_cast<DWORD>(c.password.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(c.password.data()))};
    DATA_BLOB sealed{};
    if (!CryptProtectData(&plain, L"Quenby endpoint password", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &sealed))
        return static_cast<LONG>(GetLastError());
    RegKey key;
    const std::wstring sub =
        std::wstring(kCredentialsKey) + L"\\" + AnsiToWide(c.endpoint, CP_UTF8);
    LONG r = key.Create(HKEY_LOCAL_MACHINE, sub.c_str(), KEY_SET_VALUE);
    if (r == ERROR_SUCCESS) r = key.SetString(kCredentialUserValue, AnsiToWide(c.user, CP_UTF8));
    if (r == ERROR_SUCCESS)
        r = RegSetValueExW(key.Get(), kCredentialPasswordValue, 0, REG_BINARY, sealed.pbData,
                           sealed.cbData);
    LocalFree(sealed.pbData);
    return r;
}

// ERROR_FILE_NOT_FOUND when none are stored for the endpoint.
inline LONG RemoveCredentials(const std::string& endpoint) {
    RegKey all;
    LONG r = all.Open(HKEY_LOCAL_MACHINE, kCredentialsKey, KEY_ALL_ACCESS);
    if (r != ERROR_SUCCESS) return r;
    return RegDeleteKeyW(all.Get(), AnsiToWide(endpoint, CP_UTF8).c_str());
}

// Every endpoint's credentials; the passwords only `withPasswords`. An endpoint whose
// password cannot be read back is left out. None stored is no failure.
inline LONG ReadAllCredentials(std::vector<EndpointCredentials>& out, bool withPasswords) {
    out.clear();
    RegKey all;
    LONG r = all.Open(HKEY_LOCAL_MACHINE, kCredentialsKey, KEY_READ);
    if (r == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (r != ERROR_SUCCESS) return r;
    for (DWORD i = 0;; ++i) {
        wchar_t name[kMaxPathChars];
        DWORD length = kMaxPathChars;
        r = RegEnumKeyExW(all.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (r != ERROR_SUCCESS) return r;
        RegKey key;
        std::wstring user;
        if (key.Open(all.Get(), name, KEY_READ) != ERROR_SUCCESS ||
            key.GetString(kCredentialUserValue, user) != ERROR_SUCCESS)
            continue;
        EndpointCredentials c{WideToAnsi(std::wstring(name, length), CP_UTF8),
                              WideToAnsi(user, CP_UTF8), std::string()};
        if (withPasswords) {
            DWORD type = 0, size = 0;
            if (RegQueryValueExW(key.Get(), kCredentialPasswordValue, nullptr, &type, nullptr,
                                 &size) != ERROR_SUCCESS ||
                type != REG_BINARY)
                continue;
            std::vector<BYTE> bytes(size);
            if (RegQueryValueExW(key.Get(), kCredentialPasswordValue, nullptr, &type, bytes.data(),
                                 &size) != ERROR_SUCCESS)
                continue;
            DATA_BLOB sealed{size, bytes.data()};
            DATA_BLOB plain{};
            if (!CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr,
                                    CRYPTPROTECT_UI_FORBIDDEN, &plain))
                continue;
            c.password.assign(reinterpret_cast<const char*>(plain.pbData), plain.cbData);
            SecureZeroMemory(plain.pbData, plain.cbData);
            LocalFree(plain.pbData);
        }
        out.push_back(std::move(c));
    }
}

// The value of an HTTP Basic "Authorization" header for the credentials.
inline std::string BasicAuthorization(const std::string& user, const std::string& password) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string in = user + ":" + password;
    std::string out = "Basic ";
    for (size_t i = 0; i < in.size(); i += 3) {
        const size_t n = std::min<size_t>(3, in.size() - i);
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (n > 1) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        if (n > 2) v |= static_cast<unsigned char>(in[i + 2]);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += n > 1 ? kDigits[(v >> 6) & 63] : '=';
        out += n > 2 ? kDigits[v & 63] : '=';
    }
    return out;
}

}  // namespace quenby
