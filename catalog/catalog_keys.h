// The keys of the catalog file's entries, read from the file itself, for readers that need
// all of them (a listing, the choice of a served class): the catalog class answers for one
// entry at a time.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace quenby::catalog {

struct CatalogKey {
    std::wstring clsid;
    std::optional<std::wstring> iid;
    std::optional<std::wstring> direction;  // the "isOutgoing" text, "true" or "false" if sound
    std::optional<std::wstring> lifetime;   // the "lifetime" text, "object" if sound
};

// Every "Interface" element of every object that has a CLSID, in file order, as the file
// holds it; the registry's HRESULT when the file's setting is missing, E_UNEXPECTED when the
// file does not load.
HRESULT ReadCatalogKeys(std::vector<CatalogKey>& keys);

}  // namespace quenby::catalog
