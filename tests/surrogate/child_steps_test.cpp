// The response decoder's look-ups by child and sibling steps find what the DOM's own
// selection finds, for every shape of response document, including the odd ones.
#include "child_steps.h"

#include "com_owners.h"
#include "text_conversion.h"
#include "xml_dom.h"

#include <gtest/gtest.h>

using namespace quenby;

namespace {

const wchar_t kEnv[] = L"xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"";

std::wstring Envelope(const std::wstring& body, const std::wstring& envAttrs = L"") {
    return std::wstring(L"<SOAP-ENV:Envelope ") + kEnv + envAttrs + L"><SOAP-ENV:Body>" + body +
           L"</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The node's place: its serialization and that of its parent, enough to tell nodes apart.
std::wstring Identify(IXMLDOMNode* n) {
    if (!n) return L"<none>";
    ComPtr<IXMLDOMNode> parent;
    n->get_parentNode(parent.Put());
    return xml::Xml(n) + L" in " + (parent ? xml::Xml(parent.Get()) : L"-");
}

TEST(ChildSteps, FindTheNodeTheDomSelectionFinds) {
    const std::wstring r = L"SOAP-ENV:Envelope/SOAP-ENV:Body/m:AddResponse/";
    const std::wstring paths[] = {
        r + L"return",
        r + L"sum",
        L"SOAP-ENV:Envelope/SOAP-ENV:Body/SOAP-ENV:Fault",
        L"SOAP-ENV:Envelope/SOAP-ENV:Body/SOAP-ENV:Fault/faultcode",
        L"SOAP-ENV:Envelope/SOAP-ENV:Body/SOAP-ENV:Fault/detail/errorcode",
    };
    const std::wstring documents[] = {
        Envelope(L"<m:AddResponse xmlns:m=\"urn:x\"><return>0</return><sum>5</sum>"
                 L"</m:AddResponse>"),
        Envelope(L"<m:AddResponse xmlns:m=\"urn:x\"><sum>5</sum><!-- c --><?p i?>"
                 L"<return>0</return></m:AddResponse>"),
        // Another prefix for the method element, declared or not.
        Envelope(L"<n:AddResponse xmlns:n=\"urn:x\"><return>0</return></n:AddResponse>"),
        Envelope(L"<n:AddResponse xmlns:n=\"urn:x\"><return>0</return></n:AddResponse>",
                 L" xmlns:m=\"urn:x\""),
        Envelope(L"<n:AddResponse xmlns:n=\"urn:x\"><return>0</return></n:AddResponse>",
                 L" xmlns:m=\"urn:other\""),
        // One prefix bound to two namespaces, and the first match lacking the child.
        Envelope(L"<m:AddResponse xmlns:m=\"urn:a\"><sum>1</sum></m:AddResponse>"
                 L"<m:AddResponse xmlns:m=\"urn:b\"><return>2</return><sum>3</sum>"
                 L"</m:AddResponse>"),
        // Children in a default namespace, and one without.
        Envelope(L"<m:AddResponse xmlns:m=\"urn:x\" xmlns=\"urn:y\"><return>0</return>"
                 L"<sum xmlns=\"\">4</sum></m:AddResponse>"),
        // Two bodies; the method element only in the second.
        L"<SOAP-ENV:Envelope " + std::wstring(kEnv) +
            L"><SOAP-ENV:Body><x/></SOAP-ENV:Body><SOAP-ENV:Body><m:AddResponse "
            L"xmlns:m=\"urn:x\"><return>7</return></m:AddResponse></SOAP-ENV:Body>"
            L"</SOAP-ENV:Envelope>",
        // Deeper elements of the same names do not count.
        Envelope(L"<m:AddResponse xmlns:m=\"urn:x\"><inner><return>9</return></inner>"
                 L"</m:AddResponse>"),
        // Faults, with and without detail.
        Envelope(L"<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><detail>"
                 L"<errorcode>-1</errorcode></detail></SOAP-ENV:Fault>"),
        Envelope(L"<SOAP-ENV:Fault><faultcode>Client</faultcode></SOAP-ENV:Fault>"),
        // Prefixes of the envelope other than the ones looked for.
        L"<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        L"<m:AddResponse xmlns:m=\"urn:x\"><return>0</return></m:AddResponse></soap:Body>"
        L"</soap:Envelope>",
        L"<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"urn:not-soap\"><SOAP-ENV:Body><m:AddResponse "
        L"xmlns:m=\"urn:x\"><return>0</return></m:AddResponse></SOAP-ENV:Body>"
        L"</SOAP-ENV:Envelope>",
        // Laid out with line ends and tabs between the elements.
        L"<SOAP-ENV:Envelope " + std::wstring(kEnv) +
            L">\r\n\t<SOAP-ENV:Body>\r\n\t\t<m:AddResponse xmlns:m=\"urn:x\">\r\n\t\t\t"
            L"<return>0</return>\r\n\t\t\t<sum> 5 </sum>\r\n\t\t</m:AddResponse>\r\n\t"
            L"</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n",
        // Not a document at all: both find nothing.
        L"this is no envelope",
    };
    ComInit com;
    for (const auto& text : documents) {
        for (auto whiteSpace : {xml::WhiteSpace::Drop, xml::WhiteSpace::Keep}) {
            auto doc = xml::NewDocument(xml::DocumentKind::FreeThreaded, whiteSpace);
            xml::LoadText(doc.Get(), text);
            for (const auto& path : paths) {
                ComPtr<IXMLDOMNode> expected = xml::SelectNode(doc.Get(), path);
                ComPtr<IXMLDOMNode> found = surrogate::FindByChildSteps(doc.Get(), path);
                EXPECT_EQ(Identify(expected.Get()), Identify(found.Get()))
                    << "path " << WideToAnsi(path) << "\nin " << WideToAnsi(text);
            }
        }
    }
}

}  // namespace
