// The lookups and changes every catalog operation is built from, on a loaded document.
#pragma once

#include "com_owners.h"
#include "xml_dom.h"

#include <optional>
#include <string>

namespace quenby::catalog {

// The XML names of the catalog file, loaded from the module's string resources on first use
// (they do not change while the module is loaded).
struct CatalogNames {
    std::wstring tlb, endpointUrl, nameSpace, interfaceName, iid, clsid, isOutgoing;
    static const CatalogNames& Load();
};

// "true" or "false" for a direction VARIANT coerced to VT_BOOL; throws the conversion's
// failure when it does not convert.
std::wstring DirectionText(const VARIANT& direction);

// The whole text of a BSTR; a null string is empty.
std::wstring BstrText(BSTR b);

// Exact, case-sensitive comparison of whole strings; a null string equals the empty string.
bool SameText(BSTR a, BSTR b);

// The child of the root with that "CLSID" attribute, or null.
ComPtr<IXMLDOMElement> FindObject(IXMLDOMDocument* doc, const CatalogNames& names, BSTR clsid);

// The first "Interface" element of the object with that "IID" and "isOutgoing", or null.
ComPtr<IXMLDOMElement> FindInterfaceEntry(IXMLDOMElement* object, const CatalogNames& names,
                                          BSTR iid, const std::wstring& directionText);

// The first text node of the first child element of that name that has one, or nothing.
std::optional<std::wstring> ReadChildText(IXMLDOMElement* element, const std::wstring& name);

// A new element as the parent's last child, with a text node unless `text` is null.
ComPtr<IXMLDOMElement> AppendChildElement(IXMLDOMDocument* doc, IXMLDOMNode* parent,
                                          const std::wstring& name, const wchar_t* text);

// A new "Object" element with that "CLSID", the root's last child.
ComPtr<IXMLDOMElement> AddObjectElement(IXMLDOMDocument* doc, const CatalogNames& names,
                                        BSTR clsid);

// Removes the entry, and the object with it when no "Interface" element is left below it.
void RemoveInterfaceEntry(IXMLDOMDocument* doc, IXMLDOMElement* object, IXMLDOMElement* entry,
                          const CatalogNames& names);

}  // namespace quenby::catalog
