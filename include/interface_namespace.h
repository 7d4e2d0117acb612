// The namespace in which a served interface's WSDL document names its operations and
// messages: the IID as a UUID URN (RFC 4122). The IID text in braces is no URI, and SOAP
// stacks that check a namespace name refuse it. A request in this namespace is answered in
// it; the surrogate's requests keep their namespace made of the IID text.
#pragma once

#include <string>

namespace quenby {

// "urn:uuid:" and the IID text without its braces (as given otherwise).
inline std::wstring InterfaceNamespaceUri(const std::wstring& iidText) {
    const bool braced = iidText.size() >= 2 && iidText.front() == L'{' && iidText.back() == L'}';
    return L"urn:uuid:" + (braced ? iidText.substr(1, iidText.size() - 2) : iidText);
}

}  // namespace quenby
