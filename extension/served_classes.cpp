#include "served_classes.h"

#include "catalog_keys.h"
#include "errors.h"

#include <set>
#include <utility>
#include <vector>

namespace quenby::extension {
namespace {

// Every (CLSID, IID) that an "Interface" element with "isOutgoing" false holds.
std::set<std::pair<std::wstring, std::wstring>> ServedKeys() {
    std::set<std::pair<std::wstring, std::wstring>> keys;
    std::vector<catalog::CatalogKey> entries;
    // An unreadable catalog gives an empty set, which OnlyPartner reports as no match.
    if (FAILED(catalog::ReadCatalogKeys(entries))) return keys;
    for (const catalog::CatalogKey& entry : entries)
        if (entry.direction == std::wstring(L"false") && entry.iid)
            keys.emplace(entry.clsid, *entry.iid);
    return keys;
}

// The other half of the only key whose one half is `known`.
bool OnlyPartner(const std::wstring& known, bool knownIsClass, std::wstring& partner) {
    try {
        std::set<std::wstring> found;
        for (const auto& k : ServedKeys())
            if ((knownIsClass ? k.first : k.second) == known)
                found.insert(knownIsClass ? k.second : k.first);
        // A class served for two interfaces gives a size of 2 and so false; partner is left as it
        // was.
        if (found.size() != 1) return false;
        partner = *found.begin();
        return true;
    } catch (const HResultError&) {
        return false;
    }
}

}  // namespace

bool OnlyServedClass(const std::wstring& iidText, std::wstring& clsidText) {
    return OnlyPartner(iidText, false, clsidText);
}

bool OnlyServedInterface(const std::wstring& clsidText, std::wstring& iidText) {
    return OnlyPartner(clsidText, true, iidText);
}

}  // namespace quenby::extension
