/*
 * Reads the catalog file itself to list class and interface keys. The registry names the file, an
 * MSXML document loads it, and two nested walks over child elements carry each object's CLSID down
 * to the interfaces below it. The caller's list is emptied first, so a failure leaves no keys from
 * an earlier call.
 */
#include "catalog_listing.h"

#include "raii.h"

#include <msxml2.h>

namespace quenby::steerage {
namespace {

const CLSID kDomDocumentClsid = {
    0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kDomDocumentIid = {
    0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// getAttribute answers S_FALSE, not an error, for a missing attribute, so the result is compared
// with S_OK and the variant must hold a string. On false, value is left as it was.
bool Attribute(IXMLDOMNode* node, const wchar_t* name, std::wstring& value) {
    ComPtr<IXMLDOMElement> element;
    if (FAILED(node->QueryInterface(IID_IXMLDOMElement, element.PutVoid()))) return false;
    Bstr bname(name);
    Variant v;
    if (element->getAttribute(bname.Get(), v.Put()) != S_OK || v->vt != VT_BSTR) return false;
    value.assign(v->bstrVal, SysStringLen(v->bstrVal));
    return true;
}

std::wstring NodeName(IXMLDOMNode* node) {
    Bstr name;
    node->get_nodeName(name.Put());
    return name.Str();
}

// The children of a node, elements only.
std::vector<ComPtr<IXMLDOMNode>> Elements(IXMLDOMNode* parent) {
    std::vector<ComPtr<IXMLDOMNode>> out;
    ComPtr<IXMLDOMNode> child;
    parent->get_firstChild(child.Put());
    while (child) {
        DOMNodeType type = NODE_INVALID;
        child->get_nodeType(&type);
        if (type == NODE_ELEMENT) out.push_back(child);
        // The sibling goes into a pointer of its own because child must stay alive during the call
        // that asks for it.
        ComPtr<IXMLDOMNode> next;
        child->get_nextSibling(next.Put());
        child = next;
    }
    return out;
}

}  // namespace

HRESULT ReadCatalogKeys(std::vector<CatalogKey>& keys) {
    keys.clear();
    RegKey key;
    LONG r = key.Open(HKEY_LOCAL_MACHINE, L"Software\\Quenby\\SOAP\\CatalogFile");
    std::wstring path;
    // The path is the key's default value. It is read only after a successful open, so the one
    // check below covers both steps.
    if (r == ERROR_SUCCESS) r = key.GetString(L"", path);
    if (r != ERROR_SUCCESS) return HResultFromWin32(r);

    ComPtr<IXMLDOMDocument> doc;
    HRESULT hr = CoCreateInstance(kDomDocumentClsid, nullptr, CLSCTX_INPROC_SERVER, kDomDocumentIid,
                                  doc.PutVoid());
    if (FAILED(hr)) return hr;
    Variant file = Variant::FromBstr(path);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    hr = doc->load(*file.Get(), &loaded);
    if (FAILED(hr)) return hr;
    // A file that is not well-formed can make load return S_FALSE, which FAILED lets through; the
    // flag catches that case.
    if (loaded != VARIANT_TRUE) return E_UNEXPECTED;
    ComPtr<IXMLDOMElement> root;
    // A document without a root element is an empty catalog, not an error.
    if (doc->get_documentElement(root.Put()) != S_OK || !root) return S_OK;

    for (const auto& object : Elements(root.Get())) {
        std::wstring clsid;
        // The element's name is not tested here; having a CLSID attribute is what makes it an
        // object.
        if (!Attribute(object.Get(), L"CLSID", clsid)) continue;
        for (const auto& entry : Elements(object.Get())) {
            std::wstring iid, outgoing;
            if (NodeName(entry.Get()) != L"Interface" || !Attribute(entry.Get(), L"IID", iid) ||
                !Attribute(entry.Get(), L"isOutgoing", outgoing))
                continue;
            keys.push_back({clsid, iid, outgoing == L"true"});
        }
    }
    return S_OK;
}

}  // namespace quenby::steerage
