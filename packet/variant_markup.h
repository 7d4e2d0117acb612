// How a value whose kind the signature does not fix (a VARIANT) and a SAFEARRAY are written
// on the wire, the same on both sides of a call (docs/encoded-method.md, "VARIANT and
// SAFEARRAY"). What is written is the attributes of the value's element and what stands
// inside it; the message that holds it declares the prefixes below.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

namespace quenby {

// The prefixes the markup is written with. A message holding such a value binds "xsi" and
// "xsd" to XML Schema's instance and type namespaces (of any of their years), "SOAP-ENC" to
// the SOAP encoding and "COM" to the system's own.
constexpr const char* kXsdPrefix = "xsd";
constexpr const char* kArrayItemName = "item";
// The system's attributes: the VARTYPE of a value, or of an array's elements, where the XML
// Schema type stands for more than one; an array's lower bounds where one is not 0; a NaN's
// bits where they are not those of plain "NaN" (value_text.h).
constexpr const char* kComKindAttribute = "vt";
constexpr const char* kComLowerBoundsAttribute = "lowerBounds";
constexpr const char* kComBitsAttribute = "bits";

// The XML Schema namespaces a reader takes: the 2001 recommendation's and the drafts'.
constexpr const char* kXsd2001Uri = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kXsi2001Uri = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kXsd1999Uri = "http://www.w3.org/1999/XMLSchema";
constexpr const char* kXsi2000Uri = "http://www.w3.org/2000/10/XMLSchema-instance";

struct WireAttribute {
    enum class Name { XsiType, XsiNil, ArrayType, ComKind, ComLowerBounds, ComBits } name;
    std::string value;
};

struct ValueMarkup {
    std::vector<WireAttribute> attributes;
    std::string inside;  // UTF-8 markup: escaped character data, or the array's items
};

// The attribute's qualified name with the prefixes above.
const char* QualifiedName(WireAttribute::Name name);

// A VARIANT of any carried kind, VT_EMPTY, VT_NULL, an array (VT_ARRAY | kind) or a
// reference to any of these (written as what it refers to). E_INVALIDARG for a kind not
// carried, a string XML cannot carry, a DATE or DECIMAL without a text.
HRESULT VariantMarkup(const VARIANT& value, ValueMarkup& out);
// A SAFEARRAY of `element` (a scalar kind, VT_BSTR or VT_VARIANT), its items in the order
// SOAP's encoding gives them: the last index varies fastest. A null array is written nil.
HRESULT SafeArrayMarkup(SAFEARRAY* array, VARTYPE element, ValueMarkup& out);

// The element as text: "<name attributes>inside</name>", or "<name attributes />" when
// nothing stands inside.
std::string ElementMarkup(const std::string& name, const ValueMarkup& markup);

// The XML Schema type's local name of a scalar kind (VT_I4 "int", VT_CY "decimal", ...), or
// null for a kind not carried; `needsKind` is set when the name stands for another kind too
// and the element carries the system's COM:vt beside it.
const char* XsdTypeOf(VARTYPE kind, bool* needsKind = nullptr);

// A scalar kind's text from its cell (a VARIANT's value field or an array element); false
// when the value has none (a DATE not finite, a DECIMAL's scale beyond 28, a string XML
// cannot carry). Strings come back escaped as character data.
bool ScalarMarkup(VARTYPE kind, const void* cell, std::string& out);

}  // namespace quenby
