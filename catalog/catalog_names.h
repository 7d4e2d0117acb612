// The XML names of the catalog file. The catalog takes them from its string table, which the
// resource script fills from here; readers outside the catalog (catalog_keys.h) use them too.
// Plain macros, so that the resource compiler can read this header.
#pragma once

#define CATALOG_XML_OBJECT "Object"
#define CATALOG_XML_INTERFACE "Interface"
#define CATALOG_XML_TLB "TLB"
#define CATALOG_XML_ENDPOINT_URL "EndpointURL"
#define CATALOG_XML_NAMESPACE "Namespace"
#define CATALOG_XML_CLSID "CLSID"
#define CATALOG_XML_IID "IID"
#define CATALOG_XML_IS_OUTGOING "isOutgoing"
// A served "Interface" element whose class lives per client object carries lifetime="object";
// without the attribute it lives per request, as every entry written before it did.
#define CATALOG_XML_LIFETIME "lifetime"
#define CATALOG_XML_PER_OBJECT "object"

// A name as a wide literal.
#define CATALOG_XML_WIDE(name) L"" name
