// The response to a call that was made: return code and output parameters.
#pragma once

#include "argument_record.h"

#include <string>
#include <vector>

namespace quenby::extension {

// methodName is the type library's spelling (ANSI code page); namespaceUri becomes the
// namespace of the prefix m. S_OK with the response's text (UTF-8), which the DOM takes as a
// whole document, or the failure and no text.
// `objectId`, unless empty, is carried in a "COM:Object" header entry.
HRESULT BuildResponse(const std::string& methodName, const wchar_t* namespaceUri,
                      HRESULT callResult, std::vector<ArgumentRecord>& records,
                      std::string& response, const std::string& objectId = std::string(),
                      const std::string& errorElement = std::string());

}  // namespace quenby::extension
