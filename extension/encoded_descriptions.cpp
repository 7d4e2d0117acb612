#include "encoded_descriptions.h"

#include "system_owners.h"

#include <map>
#include <tuple>

namespace quenby::extension {
namespace {

// Descriptions of outdated loads are never asked for again; past this many, all go.
constexpr std::size_t kMostKept = 512;

CriticalSection g_lock;
// Never destroyed: it holds only memory of this module, which goes with the process.
auto& g_kept = *new std::map<EncodingKey, EncodedMethod>();

}  // namespace

bool EncodingKey::operator<(const EncodingKey& o) const {
    return std::tie(libraryLoad, registrations, clsid, iid, method) <
           std::tie(o.libraryLoad, o.registrations, o.clsid, o.iid, o.method);
}

std::optional<EncodedMethod> FindEncoded(const EncodingKey& key) {
    if (!key.Keepable()) return std::nullopt;
    Lock guard(g_lock);
    auto it = g_kept.find(key);
    if (it == g_kept.end()) return std::nullopt;
    return it->second;
}

void KeepEncoded(const EncodingKey& key, const EncodedMethod& method) {
    if (!key.Keepable()) return;
    Lock guard(g_lock);
    if (g_kept.size() >= kMostKept) g_kept.clear();
    g_kept[key] = method;
}

}  // namespace quenby::extension
