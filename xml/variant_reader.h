// Reads the wire form of a VARIANT and of a SAFEARRAY (packet/variant_markup.h) from the
// element that carries it, for both sides of a call. A value from a SOAP library that only
// writes xsi:type="xsd:string" and the like is read as the kind its type names.
#pragma once

#include <msxml2.h>
#include <oleauto.h>

#include <string>

namespace quenby::xml {

// *out must be empty (VT_EMPTY) and stays so on failure. E_INVALIDARG for a type, text or
// array form the bridge does not read.
HRESULT ReadVariant(IXMLDOMNode* element, VARIANT* out);
// A SAFEARRAY of the declared element kind; a nil element gives a null array. *out is set
// only on success, to an array the caller destroys.
HRESULT ReadSafeArray(IXMLDOMNode* element, VARTYPE elementKind, SAFEARRAY** out);

// One scalar kind's value from its text into its cell (a BSTR is allocated); false when the
// text is not one of the kind.
bool ScalarFromText(VARTYPE kind, const std::wstring& text, void* cell);

// A float or double (kind VT_R4 or VT_R8) read from the element's text as a NaN takes the
// bits the element's COM:bits names (packet/value_text.h); every other value stays as read.
void RestoreNanBits(IXMLDOMNode* element, VARTYPE kind, void* cell);

}  // namespace quenby::xml
