// Method descriptions as the encoder gave them, kept for later requests of the same method
// while the type library is the same kept load and no class registration (the encoder's
// own included) changed; with them whether the interface's vtable holds the slot, which
// depends on nothing else.
#pragma once

#include "system_owners.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenby::extension {

class RequestSnapshot;

struct EncodedMethod {
    std::vector<std::uint8_t> bytes;
    long slot = -1;
    bool servedSlot = false;  // wsdl::IsServedSlot, or IsServedMember, of the description
};

struct EncodingKey {
    // The method under the snapshot's registrations and kept type-library load.
    EncodingKey(const RequestSnapshot& snapshot, std::wstring clsid, std::wstring iid,
                std::wstring method);
    unsigned long long libraryLoad = 0;    // LoadedTypeLibrary::KeptLoad
    unsigned long long registrations = 0;  // RegistrationsState
    std::wstring clsid, iid, method;
    // Either number 0 means the description cannot be kept.
    bool Keepable() const { return libraryLoad != 0 && registrations != 0; }
    bool operator<(const EncodingKey& o) const;
};

std::optional<EncodedMethod> FindEncoded(const EncodingKey& key);
void KeepEncoded(const EncodingKey& key, const EncodedMethod& method);

// The store (a member of kept_stores.h). Descriptions of outdated loads are never asked for
// again; past a bound, all go.
class EncodedDescriptions {
  public:
    std::optional<EncodedMethod> Find(const EncodingKey& key);
    void Keep(const EncodingKey& key, const EncodedMethod& method);

  private:
    CriticalSection lock_;
    std::map<EncodingKey, EncodedMethod> kept_;
};

}  // namespace quenby::extension
