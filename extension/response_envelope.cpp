#include "response_envelope.h"

#include "plain_markup.h"
#include "response_text.h"
#include "soap_names.h"
#include "text_conversion.h"
#include "variant_markup.h"

namespace quenby::extension {
namespace {

// An embedded element as the packet writes it: no tags for an empty name, one closed tag
// for empty contents.
void AppendAccessor(std::string& out, const std::string& name, const std::string& contents,
                    const std::string& attributes = std::string()) {
    if (name.empty()) {
        out += contents;
        return;
    }
    out += '<';
    out += name;
    out += attributes;
    if (contents.empty()) {
        out += " />";
        return;
    }
    out += '>';
    out += contents;
    out += "</";
    out += name;
    out += '>';
}

}  // namespace

std::string ResponseEnvelope(const std::string& methodName, const wchar_t* namespaceUri,
                             HRESULT callResult, std::vector<ArgumentRecord>& records,
                             const std::string& objectId, const std::string& errorElement) {
    const std::string method = "m:" + Utf8FromAnsi(methodName) + "Response";
    std::string out;
    out.reserve(384);
    out += "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
    out += SoapEnvelopeUri;
    out += "\" xmlns:m=\"";
    out += WideToAnsi(namespaceUri, -1, CP_UTF8);
    out += '"';
    // A typed value's prefixes, declared only where one is answered.
    for (const ArgumentRecord& r : records) {
        if (r.direction == Direction::In || !r.IsTyped()) continue;
        out += " xmlns:xsi=\"";
        out += kXsi2001Uri;
        out += "\" xmlns:xsd=\"";
        out += kXsd2001Uri;
        out += "\" xmlns:SOAP-ENC=\"";
        out += SoapEncodingUri;
        out += "\" xmlns:COM=\"";
        out += ComUri;
        out += '"';
        break;
    }
    out += " SOAP-ENV:encodingStyle=\"";
    out += SoapEncodingUri;
    out += "\">";
    if (!objectId.empty()) {
        out += "<SOAP-ENV:Header><COM:Object xmlns:COM=\"";
        out += ComUri;
        out += "\">";
        out += objectId;  // letters, digits, . and - only
        out += "</COM:Object></SOAP-ENV:Header>";
    }
    out += "<SOAP-ENV:Body><";
    out += method;
    out += '>';
    AppendAccessor(out, "return", HResultText(callResult));
    for (ArgumentRecord& r : records) {
        if (r.direction == Direction::In) continue;
        if (r.IsTyped())
            out += TypedValueElement(Utf8FromAnsi(r.name), r);
        else
            AppendAccessor(out, Utf8FromAnsi(r.name), ValueText(r), AccessorAttributes(r));
        r.value.Clear();
    }
    out += errorElement;
    out += "</";
    out += method;
    out += "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return out;
}

bool IsPlainResponse(const std::string& methodName, const wchar_t* namespaceUri,
                     const std::vector<ArgumentRecord>& records) {
    if (!IsPlainName(methodName + "Response") || !namespaceUri || !IsPlainText(namespaceUri))
        return false;
    for (const ArgumentRecord& r : records)
        if (r.direction != Direction::In && !IsPlainName(r.name)) return false;
    return true;
}

}  // namespace quenby::extension
