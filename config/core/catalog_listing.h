// The entries of the catalog file, for listing: the catalog class answers for one entry at
// a time, so the keys come from the file itself, read only.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace quenby::steerage {

struct CatalogKey {
    std::wstring clsid;
    std::optional<std::wstring> iid;
    std::optional<std::wstring> direction;  // the "isOutgoing" text, "true" or "false" if sound
};

// Every "Interface" element of every object in file order, as the file holds it; the
// HRESULT of a file that cannot be found or loaded.
HRESULT ReadCatalogKeys(std::vector<CatalogKey>& keys);

}  // namespace quenby::steerage
