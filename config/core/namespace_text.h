// The namespace string of a catalog entry, made from what the user typed.
#pragma once

#include <string>

namespace quenby::config {

// "m::" and the input without its own prefix: everything up to the first colon, and a
// second colon right after it, is dropped; input without a colon is kept whole.
std::wstring NamespaceString(const std::wstring& input);

}  // namespace quenby::config
