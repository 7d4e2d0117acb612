// Request texts in the shape the client surrogate writes, built by hand for the tests.
#pragma once

#include <string>
#include <vector>

namespace quenby::test {

struct Accessor {
    std::string name;
    std::string text;
    // Sent as the surrogate sends strings and by-reference values: an empty accessor with
    // href="#IDnnn" and a value element with that id after the method element.
    bool multiReference = false;
    std::string xsiType = "int";  // of the value element; "string" puts the text in CDATA
};

struct RequestShape {
    std::string clsid;
    std::string iid;
    std::string method;
    std::vector<Accessor> accessors;
    std::string envelopePrefix = "SOAP-ENV";
};

// Accessors and request shapes as the tables of the tests write them.
Accessor Value(const std::string& name, const std::string& text);
Accessor Ref(const std::string& name, const std::string& text, const char* type = "int");
RequestShape Call(const char* clsid, const char* iid, const std::string& method,
                  std::vector<Accessor> accessors);

std::string RequestText(const RequestShape& shape);

// The sample calculator's Add of two values, and its SOAPAction.
RequestShape CalculatorAdd(const std::string& a, const std::string& b);
std::string CalculatorAddAction();

// An HTTP request to Portico of a SOAP body with the SOAPAction header given as written
// (none when null).
std::string PorticoPost(const std::string& body, const char* soapAction,
                        const std::string& method = "POST",
                        const std::string& contentType = "text/xml; charset=utf-8");

}  // namespace quenby::test
