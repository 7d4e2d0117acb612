#include "wsdl_writer.h"

#include "interface_namespace.h"
#include "text_conversion.h"
#include "xml_escape.h"

#include <cstdio>
#include <set>

namespace quenby::wsdl {
namespace {

constexpr char kEnvelopeEncoding[] = "http://schemas.xmlsoap.org/soap/encoding/";

// Text for an attribute value in double quotes.
std::string Escaped(const std::string& text) { return EscapeXml(text, XmlPlace::QuotedAttribute); }
std::string Escaped(const std::wstring& text) { return Escaped(Utf8FromWide(text)); }

std::string ArrayTypeName(const ServicePart& p) { return std::string("ArrayOf_") + p.schemaType; }

void Message(std::string& doc, const std::string& name, const std::vector<ServicePart>& parts) {
    doc += "  <message name=\"" + Escaped(name) + "\">\n";
    for (const ServicePart& p : parts)
        doc += "    <part name=\"" + Escaped(p.name) + "\" type=\"" +
               (p.array ? "tns:" + ArrayTypeName(p) : std::string("xsd:") + p.schemaType) +
               "\"/>\n";
    doc += "  </message>\n";
}

// The SOAP-encoded array types the messages name, one per element type; nothing when no
// part is an array.
void Types(std::string& doc, const ServiceDescription& d, const std::string& ns) {
    std::set<std::string> elements;
    for (const ServiceOperation& op : d.operations)
        for (const auto* parts : {&op.input, &op.output})
            for (const ServicePart& p : *parts)
                if (p.array) elements.insert(p.schemaType);
    if (elements.empty()) return;
    doc +=
        "  <types>\n"
        "    <xsd:schema targetNamespace=\"" +
        ns + "\"\n        xmlns:SOAP-ENC=\"" + kEnvelopeEncoding +
        "\"\n        xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\">\n"
        "      <xsd:import namespace=\"" +
        kEnvelopeEncoding + "\"/>\n";
    for (const std::string& e : elements)
        doc += "      <xsd:complexType name=\"ArrayOf_" + e +
               "\">\n"
               "        <xsd:complexContent>\n"
               "          <xsd:restriction base=\"SOAP-ENC:Array\">\n"
               "            <xsd:attribute ref=\"SOAP-ENC:arrayType\" wsdl:arrayType=\"xsd:" +
               e +
               "[]\"/>\n"
               "          </xsd:restriction>\n"
               "        </xsd:complexContent>\n"
               "      </xsd:complexType>\n";
    doc += "    </xsd:schema>\n  </types>\n";
}

// Every character but the unreserved ones, as %XX.
std::string PercentEncoded(const std::string& text) {
    std::string out;
    // The unsigned type matters: a negative char would be widened with its sign and print as more
    // than two hex digits.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the terminating null: a brace, byte 0x7B,
            // becomes %7B.
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

std::string ServiceLocation(const std::string& endpointUrl, const std::wstring& clsidText) {
    std::string url = endpointUrl.substr(0, endpointUrl.find('#'));
    const char* joint = url.find('?') == std::string::npos         ? "?"
                        : (url.back() == '?' || url.back() == '&') ? ""
                                                                   : "&";
    return url + joint + "class=" + PercentEncoded(Utf8FromWide(clsidText));
}

std::string WsdlDocument(const ServiceDescription& d, const std::string& location) {
    const std::string ns = Escaped(InterfaceNamespaceUri(d.iidText));
    const std::string iid = Escaped(d.iidText);
    const std::string name = Escaped(d.interfaceName);
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<definitions name=\"" +
        name + "\" targetNamespace=\"" + ns +
        "\"\n"
        "    xmlns=\"http://schemas.xmlsoap.org/wsdl/\"\n"
        "    xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\"\n"
        "    xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\n"
        "    xmlns:tns=\"" +
        ns + "\">\n";
    Types(doc, d, ns);
    for (const ServiceOperation& op : d.operations) {
        Message(doc, Utf8FromWide(op.name) + "Request", op.input);
        Message(doc, Utf8FromWide(op.name) + "Response", op.output);
    }

    doc += "  <portType name=\"" + name + "\">\n";
    for (const ServiceOperation& op : d.operations) {
        const std::string opName = Escaped(op.name);
        doc += "    <operation name=\"" + opName +
               "\">\n"
               "      <input message=\"tns:" +
               opName +
               "Request\"/>\n"
               "      <output message=\"tns:" +
               opName +
               "Response\"/>\n"
               "    </operation>\n";
    }
    doc += "  </portType>\n";

    // The extension reads the method element's local name and answers a request in this
    // namespace in it; the SOAPAction names the interface by its IID text.
    const std::string body = "<soap:body use=\"encoded\" namespace=\"" + ns +
                             "\" encodingStyle=\"" + kEnvelopeEncoding + "\"/>";
    doc += "  <binding name=\"" + name + "Binding\" type=\"tns:" + name +
           "\">\n"
           "    <soap:binding style=\"rpc\" transport=\"http://schemas.xmlsoap.org/soap/http\"/>\n";
    for (const ServiceOperation& op : d.operations) {
        const std::string opName = Escaped(op.name);
        doc += "    <operation name=\"" + opName +
               "\">\n"
               "      <soap:operation soapAction=\"" +
               iid + "#" + opName +
               "\" style=\"rpc\"/>\n"
               "      <input>" +
               body +
               "</input>\n"
               "      <output>" +
               body +
               "</output>\n"
               "    </operation>\n";
    }
    doc += "  </binding>\n";

    doc += "  <service name=\"" + name +
           "Service\">\n"
           "    <port name=\"" +
           name + "Port\" binding=\"tns:" + name +
           "Binding\">\n"
           "      <soap:address location=\"" +
           Escaped(location) +
           "\"/>\n"
           "    </port>\n"
           "  </service>\n"
           "</definitions>\n";
    return doc;
}

}  // namespace quenby::wsdl
