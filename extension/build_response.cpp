#include "build_response.h"

#include "document_pool.h"
#include "errors.h"
#include "response_envelope.h"
#include "taken_shapes.h"
#include "xml_dom.h"

namespace quenby::extension {
namespace {

// Never destroyed: requests may still run while the module's statics go.
xml::TakenShapes& ResponseShapes() {
    static auto& shapes = *new xml::TakenShapes;
    return shapes;
}

}  // namespace

HRESULT BuildResponse(const std::string& methodName, const wchar_t* namespaceUri,
                      HRESULT callResult, std::vector<ArgumentRecord>& records,
                      std::string& response, const std::string& errorElement) {
    response.clear();
    return Guarded(
        [&]() -> HRESULT {
            std::string text =
                ResponseEnvelope(methodName, namespaceUri, callResult, records, errorElement);
            // The DOM's check: only text it takes as a whole document is sent. The values'
            // blanks must reach it as they are sent.
            bool loaded = false;
            bool taken = false;
            try {
                xml::HeldDocuments::Lease check(ResponseCheckDocuments());
                taken = check.Check(ResponseShapes(), text, loaded);
            } catch (const HResultError&) {
            }
            if (!taken) return E_FAIL;
            response = std::move(text);
            return S_OK;
        },
        NoMemoryIsUnexpected());
}

}  // namespace quenby::extension
