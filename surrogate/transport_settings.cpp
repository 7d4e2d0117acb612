#include "transport_settings.h"

#include "http_transport.h"
#include "machine_settings.h"
#include "errors.h"
#include "system_owners.h"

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
    return s;
}

class SettingsCache {
  public:
    TransportSettings Current(HANDLE seenUnset) {
        HANDLE watch = nullptr;
        {
            Lock lock(cs_);
            if (valid_) watch = changed_.Get();
        }
        // The event is one for the cache's life and is reset only by a refresh, which reads
        // the keys after it: seen unset, it vouches for what is kept from then on. It is
        // looked at outside the lock, which every call of the process takes.
        const bool unchanged =
            watch && (seenUnset == watch || WaitForSingleObject(watch, 0) == WAIT_TIMEOUT);
        Lock lock(cs_);
        if (!unchanged || !valid_) Refresh();
        TransportSettings s = kept_;
        s.watch = valid_ ? changed_.Get() : nullptr;
        return s;
    }
    void Forget() {
        Lock lock(cs_);
        valid_ = false;
        soap_.Close();
        changed_.Reset();
    }

  private:
    // The watch is set before the keys are read, so a change made while they are read is
    // still seen by the next call.
    void Refresh() {
        valid_ = false;
        soap_.Close();
        LONG r = soap_.Open(HKEY_LOCAL_MACHINE, kSettingsRoot, KEY_READ | KEY_NOTIFY);
        if (r != ERROR_SUCCESS) {
            kept_ = TransportSettings();
            kept_.requestKey = kept_.responseKey = kept_.settingsKey = HResultFromWin32(r);
            return;  // nothing to watch: read again next time
        }
        if (!changed_) changed_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (changed_) ResetEvent(changed_.Get());
        valid_ =
            changed_ && RegNotifyChangeKeyValue(soap_.Get(), TRUE,
                                                REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                                changed_.Get(), TRUE) == ERROR_SUCCESS;
        kept_ = Read(soap_.Get());
    }

    CriticalSection cs_;
    RegKey soap_;
    Handle changed_;
    bool valid_ = false;
    TransportSettings kept_;
};

SettingsCache& Cache() {
    static SettingsCache* cache = new SettingsCache;  // outlives every static user
    return *cache;
}

}  // namespace

TransportSettings CurrentSettings(HANDLE seenUnset) { return Cache().Current(seenUnset); }

void ForgetSettings() { Cache().Forget(); }

}  // namespace quenby::surrogate
