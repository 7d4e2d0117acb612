#include "build_response.h"

#include "xml_dom.h"
#include "document_pool.h"
#include "packet.h"
#include "response_text.h"

#include <sstream>

namespace quenby::extension {
namespace {

std::string Utf8(const std::wstring& w) { return WideToAnsi(w, CP_UTF8); }
std::string AnsiToUtf8(const std::string& a) { return Utf8(AnsiToWide(a)); }

}  // namespace

HRESULT BuildResponse(const std::string& methodName, const wchar_t* iidText, HRESULT callResult,
                      std::vector<ArgumentRecord>& records, IXMLDOMDocument** response) {
    if (!response) return E_POINTER;
    *response = nullptr;
    try {
        // The values' blanks must reach the DOM's serialization, which is what is sent.
        ComPtr<IXMLDOMDocument> document = BorrowDocument(xml::WhiteSpace::Keep);

        // The packet's text is handed on as UTF-8, so no character is lost on the way.
        HttpPacket packet("none", "none", "", "none");
        Envelope* envelope = packet.GetEnvelope();
        NamespaceIndex methodNamespace = NoNamespace;
        Check(envelope->InsertNamespace(Utf8(iidText ? iidText : L""), "m", &methodNamespace));
        IndependentElement* method = nullptr;
        Check(envelope->GetBody()->InsertElement(AnsiToUtf8(methodName) + "Response",
                                                 methodNamespace, &method));
        EmbeddedElement* ret = nullptr;
        Check(method->InsertElement("return", NoNamespace, &ret));
        ret->SetContents(HResultText(callResult), false);
        for (ArgumentRecord& r : records) {
            if (r.direction == Direction::In) continue;
            EmbeddedElement* accessor = nullptr;
            Check(method->InsertElement(AnsiToUtf8(r.name), NoNamespace, &accessor));
            accessor->SetContents(ValueText(r), false);
            r.value.Clear();
        }
        std::ostringstream text;
        packet.Stream(&text, true);

        if (!xml::LoadText(document.Get(), AnsiToWide(text.str(), CP_UTF8))) return E_FAIL;
        *response = document.Detach();
        return S_OK;
    } catch (const HResultError& e) {
        return e.hr();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace quenby::extension
