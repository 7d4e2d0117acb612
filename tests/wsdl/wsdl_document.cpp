/*
 * Parses WSDL text with the DOM and flattens it into plain strings that a test can compare. The
 * root's messages are gathered first, because each portType operation then looks up its parts
 * there and its SOAP details among the binding's operations of the same name. Elements are matched
 * by namespace URI and local name, so the document may use whatever prefixes it likes. Missing
 * pieces show up as marker strings or empty fields, and parsed turns true only once the whole walk
 * is done.
 */
#include "wsdl_document.h"

#include "com_owners.h"
#include "text_conversion.h"
#include "xml_dom.h"

#include <map>

namespace quenby::test {
namespace {

const wchar_t kWsdl[] = L"http://schemas.xmlsoap.org/wsdl/";
const wchar_t kSoap[] = L"http://schemas.xmlsoap.org/wsdl/soap/";

std::string U(const std::wstring& w) { return WideToAnsi(w, CP_UTF8); }

// A missing attribute reads as "(none)", which keeps it apart from one that is present but empty.
std::string Attr(IXMLDOMNode* node, const wchar_t* name) {
    return U(xml::Attribute(node, name).value_or(L"(none)"));
}

// The element children in the namespace with that local name.
std::vector<ComPtr<IXMLDOMNode>> Elements(IXMLDOMNode* parent, const wchar_t* ns,
                                          const wchar_t* name) {
    std::vector<ComPtr<IXMLDOMNode>> found;
    for (auto& n : xml::Children(parent))
        if (xml::IsElement(n.Get()) && xml::NamespaceUri(n.Get()) == ns &&
            xml::BaseName(n.Get()) == name)
            found.push_back(n);
    return found;
}

// Null both when nothing matches and when several elements do, so a duplicate counts as missing.
ComPtr<IXMLDOMNode> Only(IXMLDOMNode* parent, const wchar_t* ns, const wchar_t* name) {
    auto found = Elements(parent, ns, name);
    return found.size() == 1 ? found[0] : ComPtr<IXMLDOMNode>();
}

// For "tns:AddIn" the colon is at 3 and "AddIn" comes back; a name without a prefix is returned
// whole.
std::string Local(const std::string& qname) {
    std::size_t colon = qname.find(':');
    return colon == std::string::npos ? qname : qname.substr(colon + 1);
}

// Three strings when there is exactly one soap:body, otherwise a single marker telling which level
// was missing.
std::vector<std::string> Body(IXMLDOMNode* direction) {
    if (!direction) return {"(no element)"};
    auto body = Only(direction, kSoap, L"body");
    if (!body) return {"(no soap:body)"};
    return {Attr(body.Get(), L"use"), Attr(body.Get(), L"namespace"),
            Attr(body.Get(), L"encodingStyle")};
}

}  // namespace

WsdlDocument ReadWsdl(const std::string& text) {
    WsdlDocument d;
    ComPtr<IXMLDOMDocument> doc = xml::NewDocument();
    // The text reaches the DOM decoded already: its declaration's encoding no longer holds.
    std::string body = text;
    if (body.compare(0, 5, "<?xml") == 0) body.erase(0, body.find("?>") + 2);
    if (!xml::LoadText(doc.Get(), AnsiToWide(body, CP_UTF8))) return d;
    ComPtr<IXMLDOMElement> root = xml::DocumentElement(doc.Get());
    if (!root || xml::NamespaceUri(root.Get()) != kWsdl ||
        xml::BaseName(root.Get()) != L"definitions")
        return d;
    d.targetNamespace = Attr(root.Get(), L"targetNamespace");

    std::map<std::string, std::vector<WsdlPart>> messages;
    for (auto& m : Elements(root.Get(), kWsdl, L"message")) {
        auto& parts = messages[Attr(m.Get(), L"name")];
        for (auto& p : Elements(m.Get(), kWsdl, L"part"))
            parts.push_back({Attr(p.Get(), L"name"), Attr(p.Get(), L"type")});
    }
    auto portType = Only(root.Get(), kWsdl, L"portType");
    auto binding = Only(root.Get(), kWsdl, L"binding");
    auto service = Only(root.Get(), kWsdl, L"service");
    // targetNamespace is already filled by now, so a caller has to go by parsed and not by a
    // filled field.
    if (!portType || !binding || !service) return d;
    d.portType = Attr(portType.Get(), L"name");
    if (auto b = Only(binding.Get(), kSoap, L"binding")) {
        d.bindingStyle = Attr(b.Get(), L"style");
        d.bindingTransport = Attr(b.Get(), L"transport");
    }
    auto port = Only(service.Get(), kWsdl, L"port");
    auto address = port ? Only(port.Get(), kSoap, L"address") : ComPtr<IXMLDOMNode>();
    if (address) d.location = Attr(address.Get(), L"location");

    for (auto& o : Elements(portType.Get(), kWsdl, L"operation")) {
        WsdlOperation op;
        op.name = Attr(o.Get(), L"name");
        auto in = Only(o.Get(), kWsdl, L"input");
        auto out = Only(o.Get(), kWsdl, L"output");
        // An unknown message name yields an empty part list, the same as a message without parts.
        if (in) op.input = messages[Local(Attr(in.Get(), L"message"))];
        if (out) op.output = messages[Local(Attr(out.Get(), L"message"))];
        // An operation the binding lacks keeps empty body lists, not Body's markers; if several
        // match, the last one's bodies stay.
        for (auto& b : Elements(binding.Get(), kWsdl, L"operation")) {
            if (Attr(b.Get(), L"name") != op.name) continue;
            if (auto s = Only(b.Get(), kSoap, L"operation")) {
                op.soapAction = Attr(s.Get(), L"soapAction");
                op.style = Attr(s.Get(), L"style");
            }
            // The temporary ComPtr lives to the end of the statement, so the raw pointer stays
            // valid throughout Body.
            op.inputBody = Body(Only(b.Get(), kWsdl, L"input").Get());
            op.outputBody = Body(Only(b.Get(), kWsdl, L"output").Get());
        }
        d.operations.push_back(op);
    }
    d.parsed = true;
    return d;
}

}  // namespace quenby::test
