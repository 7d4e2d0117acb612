// GET <endpoint>?wsdl: the WSDL document of a served interface, written from its type
// library for this request. The query names the class ("class={CLSID}"), the interface
// ("interface={IID}"), or both; the catalog's served entries fill in the other when only one
// entry fits.
#pragma once

#include <windows.h>
#include <httpext.h>

namespace quenby::extension {

// A GET whose query holds the parameter "wsdl".
bool AsksForDescription(EXTENSION_CONTROL_BLOCK* ecb);

// The document with 200, or 404 without a body when the query names no served interface of
// a served class; HSE_STATUS_ERROR when the reply cannot be sent.
DWORD SendDescription(EXTENSION_CONTROL_BLOCK* ecb);

}  // namespace quenby::extension
