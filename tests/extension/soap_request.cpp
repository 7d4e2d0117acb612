/*
 * Puts SOAP requests and the HTTP messages around them together by joining strings. Value and Ref
 * make the accessors, Call gathers them into a RequestShape, RequestText renders that as an
 * envelope, and PorticoPost adds the HTTP head. Nothing is escaped on the way, so a test decides
 * exactly which characters are sent.
 */
#include "soap_request.h"

#include "served_identities.h"
#include "soap_names.h"

#include <cstdio>

namespace quenby::test {

Accessor Value(const std::string& name, const std::string& text) { return {name, text}; }

Accessor Ref(const std::string& name, const std::string& text, const char* type) {
    return {name, text, true, type};
}

RequestShape Call(const char* clsid, const char* iid, const std::string& method,
                  std::vector<Accessor> accessors) {
    RequestShape s;
    s.clsid = clsid;
    s.iid = iid;
    s.method = method;
    s.accessors = std::move(accessors);
    return s;
}

RequestShape CalculatorAdd(const std::string& a, const std::string& b) {
    return Call(kCalculator, kICalculator, "Add", {Value("a", a), Value("b", b)});
}

std::string CalculatorAddAction() { return std::string(kICalculator) + "#Add"; }

// Accessors and values grow side by side, because value elements must follow the method element.
// Value("a", "2") gives <a>2</a>. Ref("s", "hi", "string") gives <s href="#ID001" /> in the method
// and <m:s id="ID001" xsi:type="string"> with the text after it.
std::string RequestText(const RequestShape& s) {
    const std::string& p = s.envelopePrefix;
    std::string accessors, values;
    int id = 1;
    for (const Accessor& a : s.accessors) {
        if (!a.multiReference) {
            accessors += a.text.empty() ? "<" + a.name + " />"
                                        : "<" + a.name + ">" + a.text + "</" + a.name + ">";
            continue;
        }
        char ref[16];
        // Only multi-reference accessors use up a number, so the ids run on without gaps. Even a
        // ten-digit id needs just 13 of the 16 bytes.
        std::snprintf(ref, sizeof(ref), "ID%03d", id++);
        accessors += "<" + a.name + " href=\"#" + ref + "\" />";
        // CDATA lets a string hold < and & as they are, but the text must not contain ]]>, which
        // would end the section.
        std::string text = a.xsiType == "string" ? "<![CDATA[" + a.text + "]]>" : a.text;
        values += "<m:" + a.name + " id=\"" + ref + "\" xsi:type=\"" + a.xsiType + "\">" + text +
                  "</m:" + a.name + ">";
    }
    return "<" + p + ":Envelope xmlns:" + p +
           "=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:xsi=\"http://www.w3.org/1999/XMLSchema/instance\""
           " xmlns:COM=\"" +
           ComUri + "\" xmlns:m=\"" + s.iid + ":" + s.method + "\" " + p +
           ":encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
           "<" +
           p + ":Header><COM:CLSID " + p + ":mustUnderstand=\"1\" " + p + ":root=\"1\">" + s.clsid +
           "</COM:CLSID></" + p + ":Header><" + p + ":Body><m:" + s.method + ">" + accessors +
           "</m:" + s.method + ">" + values + "</" + p + ":Body></" + p + ":Envelope>";
}

std::string PorticoPost(const std::string& body, const char* soapAction, const std::string& method,
                        const std::string& contentType) {
    std::string r = method + " /soap/Portico.dll HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    r += "Content-Type: " + contentType + "\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // A null soapAction leaves the header out, while an empty one sends it without a value. Quotes
    // are sent only if the caller includes them.
    if (soapAction) r += std::string("SOAPAction: ") + soapAction + "\r\n";
    return r + "\r\n" + body;
}

}  // namespace quenby::test
