/*
 * Puts the loaded prefix before the input after dropping the input's own prefix.
 */
#include "namespace_text.h"

#include "resource_ids.h"
#include "texts.h"

namespace quenby::config {

std::wstring NamespaceString(const std::wstring& input) {
    std::wstring rest = input;
    const size_t colon = input.find(L':');
    if (colon != std::wstring::npos) {
        size_t start = colon + 1;
        // For "a::b:c" start moves from 2 to 3 and "b:c" is kept; for "a:" start equals the size
        // and the rest is empty.
        if (start < input.size() && input[start] == L':') ++start;
        rest = input.substr(start);
    }
    return LoadText(IDS_NAMESPACE_PREFIX) + rest;
}

}  // namespace quenby::config
