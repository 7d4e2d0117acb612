/*
 * Loads a reply into the DOM and copies what the tests compare into plain UTF-8 strings, so no DOM
 * object leaves the function. Reading goes from the envelope inward and stops at the first part
 * that is missing, with the later fields left at their defaults.
 */
#include "response_reader.h"

#include "com_owners.h"
#include "text_conversion.h"
#include "xml_dom.h"

namespace quenby::test {

// The first accessor of that name wins. The marker for an absent one keeps it apart from an
// accessor that is there but empty.
std::string ResponseShape::Value(const std::string& name) const {
    for (const auto& a : accessors)
        if (a.first == name) return a.second;
    return "(missing)";
}

ResponseShape ReadResponse(const std::string& utf8Text) {
    ResponseShape r;
    // Declared outside the try block, so the DOM pointers inside it are released before COM is.
    ComInit com;
    try {
        // As the client reads it: every value with its blanks.
        auto doc = xml::NewDocument(xml::DocumentKind::Apartment, xml::WhiteSpace::Keep);
        if (!xml::LoadText(doc.Get(), AnsiToWide(utf8Text, CP_UTF8))) return r;
        auto envelope = xml::DocumentElement(doc.Get());
        if (!envelope) return r;
        r.envelopeName = WideToAnsi(xml::NodeName(envelope.Get()), CP_UTF8);
        r.encodingStyle = WideToAnsi(
            xml::Attribute(envelope.Get(), L"SOAP-ENV:encodingStyle").value_or(L"(none)"), CP_UTF8);
        auto body = xml::SelectNode(doc.Get(), L"SOAP-ENV:Envelope/SOAP-ENV:Body");
        r.hasHeader =
            static_cast<bool>(xml::SelectNode(doc.Get(), L"SOAP-ENV:Envelope/SOAP-ENV:Header"));
        if (!body) return r;
        auto children = xml::SignificantChildren(body.Get());
        if (children.empty()) return r;
        auto element = children.front();
        r.elementName = WideToAnsi(xml::NodeName(element.Get()), CP_UTF8);
        Bstr uri;
        element->get_namespaceURI(uri.Put());
        r.elementNamespace = WideToAnsi(uri.Str(), CP_UTF8);
        for (auto& child : xml::SignificantChildren(element.Get()))
            r.accessors.emplace_back(WideToAnsi(xml::NodeName(child.Get()), CP_UTF8),
                                     WideToAnsi(xml::Text(child.Get()), CP_UTF8));
        // Set last, so an early return or an exception leaves it false, even if some accessors
        // were already read.
        r.parsed = true;
    } catch (...) {
    }
    return r;
}

}  // namespace quenby::test
