// The response's text, written straight into one string: the text the packet library
// streams for the same envelope (the Body alone, the prefix m for the namespace, one accessor per
// Out and InOut parameter), without building its element tree, which costs many small
// allocations that the threads of a busy server queue for.
#pragma once

#include "argument_record.h"

#include <string>
#include <vector>

namespace quenby::extension {

// As UTF-8. methodName is the type library's spelling (ANSI code page). Each rendered value
// is let go from its record, as when the packet took it. Raises what ValueText raises.
// `objectId`, unless empty, goes into a Header entry "COM:Object" in the system's namespace.
std::string ResponseEnvelope(const std::string& methodName, const wchar_t* namespaceUri,
                             HRESULT callResult, std::vector<ArgumentRecord>& records,
                             const std::string& objectId = std::string(),
                             const std::string& errorElement = std::string());

// True when every name and text the response of these is written with is plain markup
// (plain_markup.h): its text is then well-formed as written, whatever the values.
bool IsPlainResponse(const std::string& methodName, const wchar_t* namespaceUri,
                     const std::vector<ArgumentRecord>& records);

}  // namespace quenby::extension
