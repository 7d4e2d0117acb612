// The response to a call that was made: return code and output parameters.
#pragma once

#include "argument_record.h"

#include "xml_dom.h"

#include <string>
#include <vector>

namespace quenby::extension {

// methodName is the type library's spelling (ANSI code page); iidText becomes the namespace
// of the prefix m. S_OK with the loaded document, or the failure.
HRESULT BuildResponse(const std::string& methodName, const wchar_t* iidText, HRESULT callResult,
                      std::vector<ArgumentRecord>& records, IXMLDOMDocument** response);

}  // namespace quenby::extension
