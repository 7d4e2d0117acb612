// The transport's registry settings: the two dump-file paths and the response time-out.
// Reading three keys costs more than the rest of a call's own work here, so the values are
// kept and read again only after a change notification on the SOAP key (any value or
// subkey below it, the key's own deletion included) or when nothing could be watched.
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
    // The event any change of the settings sets, while what is kept is watched; else null.
    HANDLE watch = nullptr;
};

// The "Authorization" header value for the endpoint, empty when it has no credentials.
std::string AuthorizationFor(const TransportSettings& settings, const std::string& endpoint);

// The settings as the registry holds them now. `seenUnset` is a watch event that the caller
// has just seen unset (an HTTP wait watched it), which spares looking at it again.
TransportSettings CurrentSettings(HANDLE seenUnset = nullptr);

// Drops what is kept and the watch, for a module that unloads.
void ForgetSettings();

}  // namespace quenby::surrogate
