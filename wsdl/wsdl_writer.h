// The WSDL 1.1 document of one served interface: rpc style, SOAP encoding, one operation per
// callable method, the SOAPAction and the namespaces the extension reads and writes.
#pragma once

#include "interface_description.h"

#include <string>

namespace quenby::wsdl {

// The endpoint URL with the class named in its query, where a SOAP stack posts its calls: the
// extension takes the class from there when a request carries no CLSID header entry.
std::string ServiceLocation(const std::string& endpointUrl, const std::wstring& clsidText);

// The document, UTF-8, with the service at the location (a URL, written as given).
std::string WsdlDocument(const ServiceDescription& description, const std::string& location);

}  // namespace quenby::wsdl
