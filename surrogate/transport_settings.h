// The transport's registry settings: the two dump-file paths and the response time-out.
// Reading three keys costs more than the rest of a call's own work here, so the values are
// kept under the generation of the SOAP key (change_generation.h: any value or subkey below
// it, the key's own deletion included) and read again under a new one, or each time while
// nothing could be watched.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

namespace quenby::surrogate {

struct TransportSettings {
    // HRESULT_FROM_WIN32 of opening each key; S_OK when it is there.
    HRESULT requestKey = S_OK;
    HRESULT responseKey = S_OK;
    HRESULT settingsKey = S_OK;
    std::string requestPath;  // empty: no dump
    std::string responsePath;
    bool timeoutGiven = false;
    DWORD timeoutMs = INFINITE;
    // The "Authorization" header value for each https endpoint with credentials, by
    // EndpointName; shared, as it changes seldom and every call copies the settings.
    std::shared_ptr<const std::map<std::string, std::string>> authorizations;
};

// The "Authorization" header value for the endpoint, empty when it has no credentials.
std::string AuthorizationFor(const TransportSettings& settings, const std::string& endpoint);

// The settings as the registry holds them now.
TransportSettings CurrentSettings();

// Drops what is kept and stops watching, for a module that unloads.
void ForgetSettings();

}  // namespace quenby::surrogate
