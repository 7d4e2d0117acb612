#include "encoded_descriptions.h"

#include "kept_stores.h"
#include "request_snapshot.h"
#include "system_owners.h"
#include "trace.h"

#include <tuple>
#include <utility>

namespace quenby::extension {
namespace {

constexpr std::size_t kMostKept = 512;

}  // namespace

EncodingKey::EncodingKey(const RequestSnapshot& snapshot, std::wstring c, std::wstring i,
                         std::wstring m)
    : libraryLoad(snapshot.TypeLibrary().KeptLoad()),
      registrations(snapshot.Registrations()),
      clsid(std::move(c)),
      iid(std::move(i)),
      method(std::move(m)) {}

bool EncodingKey::operator<(const EncodingKey& o) const {
    return std::tie(libraryLoad, registrations, clsid, iid, method) <
           std::tie(o.libraryLoad, o.registrations, o.clsid, o.iid, o.method);
}

std::optional<EncodedMethod> EncodedDescriptions::Find(const EncodingKey& key) {
    if (!key.Keepable()) return std::nullopt;
    Lock guard(lock_);
    auto it = kept_.find(key);
    if (it == kept_.end()) return std::nullopt;
    return it->second;
}

void EncodedDescriptions::Keep(const EncodingKey& key, const EncodedMethod& method) {
    if (!key.Keepable()) return;
    Lock guard(lock_);
    if (kept_.size() >= kMostKept) kept_.clear();
    kept_[key] = method;
}

std::optional<EncodedMethod> FindEncoded(const EncodingKey& key) {
    std::optional<EncodedMethod> found = Kept().descriptions.Find(key);
    QUENBY_TRACE_KEPT("Portico encoded description", found.has_value());
    return found;
}

void KeepEncoded(const EncodingKey& key, const EncodedMethod& method) {
    Kept().descriptions.Keep(key, method);
}

}  // namespace quenby::extension
