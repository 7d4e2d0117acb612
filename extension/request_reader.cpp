#include "request_reader.h"

#include "com_owners.h"
#include "errors.h"
#include "soap_names.h"
#include "soap_paths.h"

#include <cwchar>
#include <utility>

namespace quenby::extension {
namespace {

// A node or list the DOM did not give; each operation reports it, and a failing DOM call,
// as false.
HResultError PointerError() { return HResultError(E_POINTER, "Pointer Error"); }

constexpr wchar_t kEnvelopeNamespace[] = L"http://schemas.xmlsoap.org/soap/envelope/";

// The document keeps white space; around a header entry's value it is layout, not part of it.
std::wstring TrimmedValue(IXMLDOMNode* entry) {
    std::wstring text = xml::TypedValue(entry);
    const size_t first = text.find_first_not_of(L" \t\r\n");
    return first == std::wstring::npos
               ? std::wstring()
               : text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// Two BSTRs of the same text.
bool Same(BSTR a, BSTR b) {
    const UINT length = SysStringLen(a);
    return length == SysStringLen(b) && (length == 0 || std::wmemcmp(a, b, length) == 0);
}

// The node's name as written is that one; compared as the DOM gives it, without a copy.
bool NameIs(IXMLDOMNode* node, BSTR name) {
    Bstr written;
    Check(node->get_nodeName(written.Put()));
    return Same(written.Get(), name);
}

// The node's typed value as a string, in the string the DOM made for it.
Bstr TypedValueText(IXMLDOMNode* node) {
    Variant v;
    Check(node->get_nodeTypedValue(v.Put()));
    if (v->vt == VT_NULL || v->vt == VT_EMPTY) return Bstr();
    if (v->vt != VT_BSTR) Check(VariantChangeType(v.Get(), v.Get(), 0, VT_BSTR));
    return Bstr::Own(std::exchange(v->bstrVal, nullptr));
}

// The value of the element's attribute of that name; nothing for a node that is no element
// or has no such attribute. One call, where the attribute map would make an object each time.
std::optional<std::wstring> ElementAttribute(IXMLDOMNode* node, BSTR name) {
    if (!name) throw PointerError();
    ComPtr<IXMLDOMElement> element;
    if (FAILED(node->QueryInterface(__uuidof(IXMLDOMElement), element.PutVoid())) || !element)
        return std::nullopt;
    Variant v;
    const HRESULT hr = element->getAttribute(name, v.Put());
    Check(hr);
    if (hr != S_OK || v->vt != VT_BSTR) return std::nullopt;
    return Bstr::Own(std::exchange(v->bstrVal, nullptr)).Str();
}

// An element of the envelope: named as the paths write it (the surrogate's form, matched as
// written), or of that local name under any prefix bound to the SOAP 1.1 envelope namespace.
bool IsEnvelopeElement(IXMLDOMNode* node, BSTR qualifiedName, const wchar_t* localName) {
    if (!qualifiedName) throw PointerError();
    if (!xml::IsElement(node)) return false;
    if (NameIs(node, qualifiedName)) return true;
    return xml::BaseName(node) == localName && xml::NamespaceUri(node) == kEnvelopeNamespace;
}

// The children of a node that are envelope elements of that name, in document order; by
// child steps, which cost a fraction of a path selection.
template <class Visit>
bool EachEnvelopeChild(IXMLDOMNode* parent, BSTR qualifiedName, const wchar_t* localName,
                       Visit visit) {
    for (ComPtr<IXMLDOMNode> n = xml::FirstChild(parent); n; n = xml::NextSibling(n.Get()))
        if (IsEnvelopeElement(n.Get(), qualifiedName, localName) && visit(n)) return true;
    return false;
}

ComPtr<IXMLDOMNode> FirstEnvelopeChild(IXMLDOMNode* parent, BSTR qualifiedName,
                                       const wchar_t* localName) {
    ComPtr<IXMLDOMNode> found;
    EachEnvelopeChild(parent, qualifiedName, localName, [&](const ComPtr<IXMLDOMNode>& n) {
        found = n;
        return true;
    });
    return found;
}

ComPtr<IXMLDOMNode> Required(ComPtr<IXMLDOMNode> node) {
    if (!node) throw PointerError();
    return node;
}

}  // namespace

RequestReader::RequestReader(IXMLDOMDocument* document) : document_(document) {}

IXMLDOMNode* RequestReader::Envelope() {
    if (!document_) throw PointerError();
    if (!envelope_)
        envelope_ = Required(FirstEnvelopeChild(document_.Get(), Paths().envelope, L"Envelope"));
    return envelope_.Get();
}

const std::vector<ComPtr<IXMLDOMNode>>& RequestReader::Accessors() {
    if (!method_) throw PointerError();
    if (!accessors_) accessors_ = xml::SignificantChildren(method_.Get());
    return *accessors_;
}

std::wstring RequestReader::MethodNamespace() {
    if (!method_) throw PointerError();
    return xml::NamespaceUri(method_.Get());
}

bool RequestReader::FindMethodElement(const wchar_t* methodName) {
    try {
        if (!document_ || !methodName) throw PointerError();
        const SoapPaths& p = Paths();
        accessors_.reset();
        body_ = Required(FirstEnvelopeChild(Envelope(), p.body, L"Body"));
        // The request keeps its white space: blank text before the method element is layout.
        ComPtr<IXMLDOMNode> first = xml::FirstChild(body_.Get());
        while (first && xml::IsBlankText(first.Get())) first = xml::NextSibling(first.Get());
        method_ = Required(first);
        if (xml::BaseName(method_.Get()) == methodName) return true;
    } catch (const HResultError&) {
    }
    method_.Reset();
    return false;
}

const RequestReader::HeaderEntries& RequestReader::Entries() {
    if (entries_) return *entries_;
    const SoapPaths& p = Paths();
    if (!p.clsid || !p.object) throw PointerError();
    HeaderEntries found;
    // One walk finds both, each entry's name asked once: every request has its CLSID read
    // and is looked at for an object.
    EachEnvelopeChild(Envelope(), p.header, L"Header", [&](const ComPtr<IXMLDOMNode>& h) {
        for (ComPtr<IXMLDOMNode> n = xml::FirstChild(h.Get()); n; n = xml::NextSibling(n.Get())) {
            if (!xml::IsElement(n.Get())) continue;
            Bstr name;
            Check(n->get_nodeName(name.Put()));
            if (!found.clsid && Same(name.Get(), p.clsid)) {
                found.clsid = n;
            } else if (!found.object && (Same(name.Get(), p.object) ||
                                         (xml::BaseName(n.Get()) == L"Object" &&
                                          xml::NamespaceUri(n.Get()) == AnsiToWide(ComUri)))) {
                found.object = n;
            }
            if (found.clsid && found.object) return true;
        }
        return false;
    });
    entries_ = std::move(found);
    return *entries_;
}

bool RequestReader::ReadClsidHeader(BSTR* out) {
    try {
        if (!out || !document_) throw PointerError();
        *out = Bstr(TrimmedValue(Required(Entries().clsid).Get())).Detach();
        return true;
    } catch (const HResultError&) {
    }
    return false;
}

bool RequestReader::ReadObjectHeader(std::wstring& out) {
    try {
        if (!document_) throw PointerError();
        const ComPtr<IXMLDOMNode>& entry = Entries().object;
        if (!entry) return false;
        out = TrimmedValue(entry.Get());
        return true;
    } catch (const HResultError&) {
    }
    return false;
}

int RequestReader::CountAccessors() {
    try {
        return static_cast<int>(Accessors().size());
    } catch (const HResultError&) {
    }
    return 0;
}

ComPtr<IXMLDOMNode> RequestReader::ValueElement(IXMLDOMNode* accessor, bool* referenced) {
    *referenced = false;
    std::optional<std::wstring> href = ElementAttribute(accessor, Paths().href);
    if (!href) return ComPtr<IXMLDOMNode>(accessor);
    *referenced = true;
    // A multi-reference value: the Body's element whose id the reference names.
    if (href->size() < 2 || (*href)[0] != L'#') return nullptr;
    const std::wstring id = href->substr(1);
    for (auto& value : xml::Children(body_.Get())) {
        if (!xml::IsElement(value.Get())) continue;
        std::optional<std::wstring> valueId = xml::Attribute(value.Get(), L"id");
        if (valueId && *valueId == id) return value;
    }
    return nullptr;
}

bool RequestReader::ReadAccessor(int index, BSTR* out) {
    try {
        if (!out || !method_ || !body_) throw PointerError();
        *out = nullptr;
        const auto& accessors = Accessors();
        if (index < 0 || static_cast<std::size_t>(index) >= accessors.size()) return true;
        IXMLDOMNode* accessor = accessors[static_cast<std::size_t>(index)].Get();
        bool referenced = false;
        ComPtr<IXMLDOMNode> value = ValueElement(accessor, &referenced);
        if (!value) return false;
        *out = referenced ? Bstr(xml::TypedValue(value.Get())).Detach()
                          : TypedValueText(accessor).Detach();
        return true;
    } catch (const HResultError&) {
    }
    return false;
}

ComPtr<IXMLDOMNode> RequestReader::AccessorElement(int index) {
    try {
        if (!method_ || !body_) throw PointerError();
        const auto& accessors = Accessors();
        if (index < 0 || static_cast<std::size_t>(index) >= accessors.size()) return nullptr;
        bool referenced = false;
        return ValueElement(accessors[static_cast<std::size_t>(index)].Get(), &referenced);
    } catch (const HResultError&) {
    }
    return nullptr;
}

}  // namespace quenby::extension
