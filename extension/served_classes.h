// The served entries of the catalog file, for a request that leaves its class (or a
// description request its interface) to be inferred: the catalog class answers for one
// entry at a time, so the keys come from the file itself, read only.
#pragma once

#include <string>

namespace quenby::extension {

// The one class the catalog serves the interface for; false for none, several, or a catalog
// that cannot be read. Texts compare exactly, as the catalog compares them.
bool OnlyServedClass(const std::wstring& iidText, std::wstring& clsidText);

// The one interface the catalog serves for the class; false as above.
bool OnlyServedInterface(const std::wstring& clsidText, std::wstring& iidText);

}  // namespace quenby::extension
