#include "build_response.h"

#include "document_pool.h"
#include "errors.h"
#include "plain_markup.h"
#include "response_envelope.h"

namespace quenby::extension {
namespace {

// Whether the DOM takes the text as a whole document. The values' blanks must reach it as
// they are sent.
bool DomTakes(const std::string& text) {
    xml::HeldDocuments::Lease check(ResponseCheckDocuments());
    try {
        return check.LoadUtf8(text.data(), text.size());
    } catch (const HResultError&) {
        return false;
    }
}

}  // namespace

HRESULT BuildResponse(const std::string& methodName, const wchar_t* namespaceUri,
                      HRESULT callResult, std::vector<ArgumentRecord>& records,
                      std::string& response, const std::string& objectId,
                      const std::string& errorElement) {
    response.clear();
    return Guarded(
        [&]() -> HRESULT {
            // A failure's error element is text of the object's: the DOM looks at it.
            const bool plain =
                errorElement.empty() && IsPlainResponse(methodName, namespaceUri, records);
            std::string text = ResponseEnvelope(methodName, namespaceUri, callResult, records,
                                                objectId, errorElement);
            // Only text the DOM takes is sent. Text of plain markup alone it always takes; of
            // any other only the DOM can tell (plain_markup.h), so that load stays.
            if ((!plain || text.size() > kMostVouchedText) && !DomTakes(text)) return E_FAIL;
            response = std::move(text);
            return S_OK;
        },
        NoMemoryIsUnexpected());
}

}  // namespace quenby::extension
