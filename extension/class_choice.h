// Which class a request calls: its COM:CLSID header entry, as the surrogate writes it; a
// SOAP stack's request, which has none, names the class in the query of the URL that the
// service description gives, or leaves it to the catalog.
#pragma once

#include "request_reader.h"
#include "com_owners.h"

namespace quenby::extension {

// The header entry's text when there is one; without one, the query's class, or else the
// only class the catalog serves the interface for. False when none of these gives a class.
bool ChooseRequestClass(RequestReader& reader, BSTR queryClass, BSTR iidText, Bstr& clsidText);

}  // namespace quenby::extension
