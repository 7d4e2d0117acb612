#include "response_envelope.h"

#include "response_text.h"
#include "soap_names.h"

namespace quenby::extension {
namespace {

std::string AnsiToUtf8(const std::string& a) { return WideToAnsi(AnsiToWide(a), CP_UTF8); }

// Longer values go to the DOM's check whatever they hold: its parser limits the length of text.
constexpr std::size_t kMostPlainChars = 4096;

bool IsPlainCharacterData(const std::string& text) {
    if (text.size() > kMostPlainChars) return false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool blank = c == '\t' || c == '\n' || c == '\r';
        if (!blank && (c < 0x20 || c > 0x7E || c == '<' || c == '&' || c == ']')) return false;
    }
    return true;
}

// An embedded element as the packet writes it: no tags for an empty name, one closed tag
// for empty contents.
void AppendAccessor(std::string& out, const std::string& name, const std::string& contents) {
    if (name.empty()) {
        out += contents;
        return;
    }
    out += '<';
    out += name;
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

// The accessor in the text, and with "0" for its contents in the shape's skeleton.
void AppendAccessor(std::string& out, EnvelopeShape* shape, const std::string& name,
                    const std::string& contents) {
    AppendAccessor(out, name, contents);
    if (!shape) return;
    AppendAccessor(shape->skeleton, name, contents.empty() ? contents : std::string("0"));
    if (!IsPlainCharacterData(contents)) shape->plainValues = false;
}

void AppendMarkup(std::string& out, EnvelopeShape* shape, const std::string& markup) {
    out += markup;
    if (shape) shape->skeleton += markup;
}

}  // namespace

std::string ResponseEnvelope(const std::string& methodName, const wchar_t* iidText,
                             HRESULT callResult, std::vector<ArgumentRecord>& records,
                             EnvelopeShape* shape) {
    if (shape) *shape = EnvelopeShape();
    const std::string method = "m:" + AnsiToUtf8(methodName) + "Response";
    std::string out;
    out.reserve(384);
    std::string head = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
    head += SoapEnvelopeUri;
    head += "\" xmlns:m=\"";
    head += WideToAnsi(iidText, -1, CP_UTF8);
    head += "\" SOAP-ENV:encodingStyle=\"";
    head += SoapEncodingUri;
    head += "\"><SOAP-ENV:Body><";
    head += method;
    head += '>';
    AppendMarkup(out, shape, head);
    AppendAccessor(out, shape, "return", HResultText(callResult));
    for (ArgumentRecord& r : records) {
        if (r.direction == Direction::In) continue;
        AppendAccessor(out, shape, AnsiToUtf8(r.name), ValueText(r));
        r.value.Clear();
    }
    AppendMarkup(out, shape, "</" + method + "></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    return out;
}

}  // namespace quenby::extension
