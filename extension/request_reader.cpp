#include "request_reader.h"

#include "soap_paths.h"

namespace quenby::extension {
namespace {

// A node or list the DOM did not give; a failing DOM call arrives as HResultError. Each
// operation catches both and reports false.
struct PointerError {};

constexpr wchar_t kEnvelopeNamespace[] = L"http://schemas.xmlsoap.org/soap/envelope/";

// An element of the envelope: named as the paths write it (the surrogate's form, matched as
// written), or of that local name under any prefix bound to the SOAP 1.1 envelope namespace.
bool IsEnvelopeElement(IXMLDOMNode* node, BSTR qualifiedName, const wchar_t* localName) {
    if (!qualifiedName) throw PointerError();
    if (!xml::IsElement(node)) return false;
    if (xml::NodeName(node) == qualifiedName) return true;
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

bool RequestReader::FindMethodElement(const wchar_t* methodName) {
    try {
        if (!document_ || !methodName) throw PointerError();
        const SoapPaths& p = Paths();
        auto envelope = Required(FirstEnvelopeChild(document_.Get(), p.envelope, L"Envelope"));
        body_ = Required(FirstEnvelopeChild(envelope.Get(), p.body, L"Body"));
        // The request keeps its white space: blank text before the method element is layout.
        ComPtr<IXMLDOMNode> first = xml::FirstChild(body_.Get());
        while (first && xml::IsBlankText(first.Get())) first = xml::NextSibling(first.Get());
        method_ = Required(first);
        if (xml::BaseName(method_.Get()) == methodName) return true;
    } catch (const HResultError&) {
    } catch (const PointerError&) {
    }
    method_.Reset();
    return false;
}

bool RequestReader::ReadClsidHeader(BSTR* out) {
    try {
        if (!out || !document_) throw PointerError();
        const SoapPaths& p = Paths();
        if (!p.clsid) throw PointerError();
        auto envelope = Required(FirstEnvelopeChild(document_.Get(), p.envelope, L"Envelope"));
        // The first entry in document order, in whichever Header it stands.
        ComPtr<IXMLDOMNode> entry;
        EachEnvelopeChild(envelope.Get(), p.header, L"Header", [&](const ComPtr<IXMLDOMNode>& h) {
            for (ComPtr<IXMLDOMNode> n = xml::FirstChild(h.Get()); n; n = xml::NextSibling(n.Get()))
                if (xml::IsElement(n.Get()) && xml::NodeName(n.Get()) == p.clsid) {
                    entry = n;
                    return true;
                }
            return false;
        });
        // The document keeps white space; around the GUID it is layout, not part of it.
        std::wstring text = xml::TypedValue(Required(entry).Get());
        const size_t first = text.find_first_not_of(L" \t\r\n");
        text = first == std::wstring::npos
                   ? std::wstring()
                   : text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
        *out = Bstr(text).Detach();
        return true;
    } catch (const HResultError&) {
    } catch (const PointerError&) {
    }
    return false;
}

int RequestReader::CountAccessors() {
    try {
        if (!method_) throw PointerError();
        return static_cast<int>(xml::SignificantChildren(method_.Get()).size());
    } catch (const HResultError&) {
    } catch (const PointerError&) {
    }
    return 0;
}

bool RequestReader::ReadAccessor(int index, BSTR* out) {
    try {
        if (!out || !method_ || !body_) throw PointerError();
        *out = nullptr;
        auto accessors = xml::SignificantChildren(method_.Get());
        if (index < 0 || static_cast<std::size_t>(index) >= accessors.size()) return true;
        IXMLDOMNode* accessor = accessors[static_cast<std::size_t>(index)].Get();
        std::optional<std::wstring> href = xml::Attribute(accessor, L"href");
        if (!href) {
            *out = Bstr(xml::TypedValue(accessor)).Detach();
            return true;
        }
        // A multi-reference value: the Body's element whose id the reference names.
        if (href->size() < 2 || (*href)[0] != L'#') return false;
        const std::wstring id = href->substr(1);
        for (auto& value : xml::Children(body_.Get())) {
            if (!xml::IsElement(value.Get())) continue;
            std::optional<std::wstring> valueId = xml::Attribute(value.Get(), L"id");
            if (valueId && *valueId == id) {
                *out = Bstr(xml::TypedValue(value.Get())).Detach();
                return true;
            }
        }
    } catch (const HResultError&) {
    } catch (const PointerError&) {
    }
    return false;
}

}  // namespace quenby::extension
