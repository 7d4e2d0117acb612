// The entries of the catalog file, for listing: the catalog class answers for one entry at
// a time, so the keys come from the file itself, read only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace quenby::steerage {

struct CatalogKey {
    std::wstring clsid;
    std::wstring iid;
    bool remote;  // "isOutgoing" true
};

// Every object's interface entries in file order; the HRESULT of a file that cannot be
// found or loaded.
HRESULT ReadCatalogKeys(std::vector<CatalogKey>& keys);

}  // namespace quenby::steerage
