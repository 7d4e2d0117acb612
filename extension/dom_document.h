// The platform's DOM document, the one class the extension parses and serializes with.
#pragma once

#include "raii.h"

#include <msxml2.h>

namespace quenby::portico {

// A new empty document; raises the creation's HRESULT.
ComPtr<IXMLDOMDocument> CreateDomDocument();

}  // namespace quenby::portico
