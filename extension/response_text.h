// How values are written in a response: plain text, with XML's reserved characters as
// entity references.
#pragma once

#include "argument_record.h"

#include <string>

namespace quenby::extension {

// "%d" of the HRESULT taken as signed.
std::string HResultText(HRESULT hr);
// The value of an Out or InOut parameter after the call, as UTF-8 character data. A string
// that XML cannot carry raises E_INVALIDARG: no reply could hold it unchanged.
std::string ValueText(const ArgumentRecord& record);
// The attributes an Out or InOut value's accessor carries beside its text, each with a
// leading space: a float or double NaN's bits where plain "NaN" would not give them back,
// in the system's namespace declared there. Empty for every other value.
std::string AccessorAttributes(const ArgumentRecord& record);
// An Out or InOut Variant or SafeArray as its whole accessor element, typed as the wire
// types it (packet/variant_markup.h); E_INVALIDARG for a value it cannot carry.
std::string TypedValueElement(const std::string& name, const ArgumentRecord& record);

}  // namespace quenby::extension
