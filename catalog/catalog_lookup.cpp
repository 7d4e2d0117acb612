#include "catalog_lookup.h"

#include "catalog_names.h"
#include "catalog_resources.h"
#include "com_owners.h"
#include "com_server.h"
#include "errors.h"

namespace quenby::catalog {

namespace {

const wchar_t kObject[] = CATALOG_XML_WIDE(CATALOG_XML_OBJECT);

std::wstring ResourceText(UINT id) {
    const wchar_t* text = nullptr;
    // A length with a zero buffer size gives a pointer into the resource itself.
    int n = LoadStringW(com::g_module, id, reinterpret_cast<wchar_t*>(&text), 0);
    if (n <= 0 || !text) throw HResultError(HResultFromWin32(ERROR_RESOURCE_NAME_NOT_FOUND));
    // The text inside the resource has no terminating null, so the length has to bound the copy.
    return std::wstring(text, static_cast<size_t>(n));
}

// The element's attribute of that name equals `value`.
bool AttributeIs(IXMLDOMNode* element, const std::wstring& name, BSTR value) {
    std::optional<std::wstring> found = xml::Attribute(element, name);
    // A missing attribute matches nothing, not even a null or empty value; an attribute that is
    // present but empty does match those.
    if (!found) return false;
    Bstr text(*found);
    return SameText(text.Get(), value);
}

ComPtr<IXMLDOMElement> AsElement(const ComPtr<IXMLDOMNode>& node) {
    ComPtr<IXMLDOMElement> element;
    Check(node.As(element));
    return element;
}

}  // namespace

std::wstring BstrText(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// The initialisers follow the member order of the struct, so both must change together. If a
// string fails to load, the exception leaves the static unset and the next call tries again.
const CatalogNames& CatalogNames::Load() {
    // Never destroyed: it holds only this module's memory, which goes with the process.
    static const CatalogNames& names = *new CatalogNames{
        ResourceText(IDS_TLB),        ResourceText(IDS_ENDPOINT_URL), ResourceText(IDS_NAMESPACE),
        ResourceText(IDS_INTERFACE),  ResourceText(IDS_IID),          ResourceText(IDS_CLSID),
        ResourceText(IDS_IS_OUTGOING)};
    return names;
}

std::wstring DirectionText(const VARIANT& direction) {
    // Converted in a copy, so the caller's VARIANT keeps its type. A VT_I4 of 1 becomes
    // VARIANT_TRUE and gives "true"; an empty VARIANT gives "false".
    Variant copy;
    Check(VariantCopy(copy.Get(), const_cast<VARIANT*>(&direction)));
    Check(VariantChangeType(copy.Get(), copy.Get(), 0, VT_BOOL));
    return copy->boolVal != VARIANT_FALSE ? L"true" : L"false";
}

bool SameText(BSTR a, BSTR b) {
    if (SysStringLen(a) == 0 || SysStringLen(b) == 0) return SysStringLen(a) == SysStringLen(b);
    // VARCMP_EQ is 1, not zero, so the result is compared with it and not tested as an ordinary
    // HRESULT.
    return VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ);
}

ComPtr<IXMLDOMElement> FindObject(IXMLDOMDocument* doc, const CatalogNames& names, BSTR clsid) {
    ComPtr<IXMLDOMElement> root = xml::DocumentElement(doc);
    if (!root) return nullptr;
    for (ComPtr<IXMLDOMNode> child = xml::FirstChild(root.Get()); child;
         child = xml::NextSibling(child.Get())) {
        if (xml::IsElement(child.Get()) && AttributeIs(child.Get(), names.clsid, clsid))
            return AsElement(child);
    }
    return nullptr;
}

ComPtr<IXMLDOMElement> FindInterfaceEntry(IXMLDOMElement* object, const CatalogNames& names,
                                          BSTR iid, const std::wstring& directionText) {
    Bstr direction(directionText);
    for (ComPtr<IXMLDOMNode> child = xml::FirstChild(object); child;
         child = xml::NextSibling(child.Get())) {
        if (!xml::IsElement(child.Get()) || xml::NodeName(child.Get()) != names.interfaceName)
            continue;
        // Both attributes must match, so one IID can stand twice below an object, once for each
        // direction.
        if (AttributeIs(child.Get(), names.iid, iid) &&
            AttributeIs(child.Get(), names.isOutgoing, direction.Get()))
            return AsElement(child);
    }
    return nullptr;
}

std::optional<std::wstring> ReadChildText(IXMLDOMElement* element, const std::wstring& name) {
    for (ComPtr<IXMLDOMNode> child = xml::FirstChild(element); child;
         child = xml::NextSibling(child.Get())) {
        if (!xml::IsElement(child.Get()) || xml::NodeName(child.Get()) != name) continue;
        for (ComPtr<IXMLDOMNode> inner = xml::FirstChild(child.Get()); inner;
             inner = xml::NextSibling(inner.Get())) {
            // An element without a text node does not end the search: with an empty TLB element
            // followed by one holding a.tlb, the result is a.tlb.
            if (xml::NodeType(inner.Get()) == NODE_TEXT) return xml::NodeValue(inner.Get());
        }
    }
    return std::nullopt;
}

ComPtr<IXMLDOMElement> AppendChildElement(IXMLDOMDocument* doc, IXMLDOMNode* parent,
                                          const std::wstring& name, const wchar_t* text) {
    return xml::AppendElement(doc, parent, name, text);
}

ComPtr<IXMLDOMElement> AddObjectElement(IXMLDOMDocument* doc, const CatalogNames& names,
                                        BSTR clsid) {
    ComPtr<IXMLDOMElement> root = xml::DocumentElement(doc);
    if (!root) throw HResultError(E_UNEXPECTED);
    ComPtr<IXMLDOMElement> object = xml::CreateElement(doc, kObject);
    xml::SetAttribute(object.Get(), names.clsid, BstrText(clsid));
    xml::AppendChild(root.Get(), object.Get());
    return object;
}

void RemoveInterfaceEntry(IXMLDOMDocument* doc, IXMLDOMElement* object, IXMLDOMElement* entry,
                          const CatalogNames& names) {
    xml::RemoveChild(object, entry);
    // Counted after the removal: with two entries one is left and the object stays; with one the
    // count is 0 and the object goes, along with its other children.
    if (xml::CountElementsByTagName(object, names.interfaceName) > 0) return;
    ComPtr<IXMLDOMElement> root = xml::DocumentElement(doc);
    if (!root) throw HResultError(E_UNEXPECTED);
    xml::RemoveChild(root.Get(), object);
}

}  // namespace quenby::catalog
