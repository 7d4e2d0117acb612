// How values are written in a response: plain text, with XML's reserved characters as
// entity references.
#pragma once

#include "argument_record.h"

#include <string>

namespace quenby::portico {

// "%d" of the HRESULT taken as signed.
std::string HResultText(HRESULT hr);
// The value of an Out or InOut parameter after the call, as UTF-8 character data.
std::string ValueText(const ArgumentRecord& record);
// Text with "&", "<" and ">" replaced by their predefined entities.
std::string EscapeCharacterData(const std::string& text);

}  // namespace quenby::portico
