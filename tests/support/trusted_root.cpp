#include "trusted_root.h"

#include "wine_test.h"

#include <windows.h>
#include <wincrypt.h>

namespace quenby::test {

bool TrustRootCertificate(const std::wstring& derFile) {
    auto der = ReadFileBytes(derFile);
    if (!der) return false;
    HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!root) return false;
    const BOOL added = CertAddEncodedCertificateToStore(
        root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der->data()),
        static_cast<DWORD>(der->size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
    return added != FALSE;
}

}  // namespace quenby::test
