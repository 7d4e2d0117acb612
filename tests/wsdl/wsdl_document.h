// A WSDL document read back with the DOM into what a SOAP stack takes from it.
#pragma once

#include <string>
#include <vector>

namespace quenby::test {

struct WsdlPart {
    std::string name;
    std::string type;  // as written, e.g. "xsd:int"
    bool operator==(const WsdlPart& o) const { return name == o.name && type == o.type; }
};

struct WsdlOperation {
    std::string name;
    std::vector<WsdlPart> input;
    std::vector<WsdlPart> output;
    std::string soapAction;
    std::string style;
    // use, namespace and encodingStyle of the input's and the output's soap:body
    std::vector<std::string> inputBody;
    std::vector<std::string> outputBody;
};

struct WsdlDocument {
    bool parsed = false;
    std::string targetNamespace;
    std::string portType;
    std::string bindingStyle;
    std::string bindingTransport;
    std::string location;
    std::vector<WsdlOperation> operations;  // in the portType's order
};

// From UTF-8 text.
WsdlDocument ReadWsdl(const std::string& text);

}  // namespace quenby::test
