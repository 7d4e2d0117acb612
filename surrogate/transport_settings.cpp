#include "transport_settings.h"

#include "change_generation.h"
#include "http_transport.h"
#include "endpoint_credentials.h"
#include "machine_settings.h"
#include "errors.h"
#include "system_owners.h"
#include "trace.h"

namespace quenby::surrogate {

namespace {

HRESULT OpenSetting(HKEY soap, const wchar_t* sub, RegKey& key) {
    return HResultFromWin32(key.Open(soap, sub, KEY_READ));
}

// The default value as a path of at most kMaxPathChars bytes, or empty.
std::string DumpPath(const RegKey& key) {
    char buf[kMaxPathChars + 1] = {};
    LONG size = kMaxPathChars;
    if (RegQueryValueA(key.Get(), nullptr, buf, &size) != ERROR_SUCCESS) return std::string();
    return buf;
}

TransportSettings Read(HKEY soap) {
    TransportSettings s;
    RegKey key;
    s.requestKey = OpenSetting(soap, kRequestFileKey, key);
    if (SUCCEEDED(s.requestKey)) s.requestPath = DumpPath(key);
    s.responseKey = OpenSetting(soap, kResponseFileKey, key);
    if (SUCCEEDED(s.responseKey)) s.responsePath = DumpPath(key);
    s.settingsKey = OpenSetting(soap, kSettingsKey, key);
    if (SUCCEEDED(s.settingsKey)) {
        DWORD type = 0, size = sizeof(s.timeoutMs);
        s.timeoutGiven =
            RegQueryValueExW(key.Get(), kResponseTimeoutValue, nullptr, &type,
                             reinterpret_cast<BYTE*>(&s.timeoutMs), &size) == ERROR_SUCCESS;
        if (!s.timeoutGiven) s.timeoutMs = INFINITE;
    }
    // Basic credentials go over TLS only: those of a plain endpoint are never sent.
    auto authorizations = std::make_shared<std::map<std::string, std::string>>();
    std::vector<EndpointCredentials> stored;
    ReadAllCredentials(stored, true);
    for (EndpointCredentials& c : stored) {
        if (c.endpoint.compare(0, 8, "https://") == 0)
            (*authorizations)[c.endpoint] = BasicAuthorization(c.user, c.password);
        SecureZeroMemory(&c.password[0], c.password.size());
    }
    s.authorizations = std::move(authorizations);
    return s;
}

class SettingsCache {
  public:
    TransportSettings Current() {
        const unsigned long long now = changes_.Current();
        {
            Lock lock(cs_);
            if (now != 0 && now == keptUnder_) {
                QUENBY_TRACE_KEPT("Callward settings", true);
                return kept_;
            }
        }
        QUENBY_TRACE_KEPT("Callward settings", false);
        // Read after the generation was taken: a change made meanwhile moves it on again.
        TransportSettings s = ReadNow();
        Lock lock(cs_);
        if (now > keptUnder_) {
            kept_ = s;
            keptUnder_ = now;
        }
        return s;
    }
    void Forget() {
        changes_.Stop();
        Lock lock(cs_);
        keptUnder_ = 0;
    }

  private:
    static TransportSettings ReadNow() {
        RegKey soap;
        const LONG r = soap.Open(HKEY_LOCAL_MACHINE, kSettingsRoot, KEY_READ);
        if (r == ERROR_SUCCESS) return Read(soap.Get());
        TransportSettings s;
        s.requestKey = s.responseKey = s.settingsKey = HResultFromWin32(r);
        return s;
    }

    // Any value or subkey below the SOAP key, the key's own deletion included.
    ChangeGeneration changes_{{{{HKEY_LOCAL_MACHINE, kSettingsRoot}}}};
    CriticalSection cs_;
    TransportSettings kept_;
    unsigned long long keptUnder_ = 0;  // the generation kept_ was read under; 0: none
};

SettingsCache& Cache() {
    static SettingsCache* cache = new SettingsCache;  // outlives every static user
    return *cache;
}

}  // namespace

std::string AuthorizationFor(const TransportSettings& settings, const std::string& endpoint) {
    if (!settings.authorizations) return std::string();
    auto it = settings.authorizations->find(endpoint);
    return it == settings.authorizations->end() ? std::string() : it->second;
}

TransportSettings CurrentSettings() { return Cache().Current(); }

void ForgetSettings() { Cache().Forget(); }

}  // namespace quenby::surrogate
