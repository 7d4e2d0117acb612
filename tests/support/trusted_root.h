// A root certificate put into this machine's trusted roots, as an administrator would.
#pragma once

#include <string>

namespace quenby::test {

// The DER file's certificate into the machine's Root store; false when that failed.
bool TrustRootCertificate(const std::wstring& derFile);

}  // namespace quenby::test
