// Where the type library describing a registered interface lives.
#pragma once

#include <optional>
#include <string>

namespace quenby::config {

// "major.minor" as the type library registration writes it: both numbers hexadecimal, the
// minor one after the last "." and 0 when there is none.
void ParseTypeLibVersion(const std::wstring& text, unsigned& major, unsigned& minor);

// The file of HKCR\TypeLib\{libid}\<version>\0\Win32 for the interface key's "TypeLib"
// subkey and its "Version"; none when a key or value is missing or too long.
std::optional<std::wstring> InterfaceTypeLibraryPath(const std::wstring& iidKey);

}  // namespace quenby::config
