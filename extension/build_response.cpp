#include "build_response.h"

#include "checked_skeletons.h"
#include "document_pool.h"
#include "response_envelope.h"
#include "xml_dom.h"

namespace quenby::extension {

HRESULT BuildResponse(const std::string& methodName, const wchar_t* iidText, HRESULT callResult,
                      std::vector<ArgumentRecord>& records, LentDocument& check,
                      std::string& response) {
    response.clear();
    return Guarded(
        [&]() -> HRESULT {
            EnvelopeShape shape;
            std::string text = ResponseEnvelope(methodName, iidText, callResult, records, &shape);
            // The DOM's load is the check: only text it takes as a whole document is sent.
            // A response whose skeleton it took with the whole response before, and whose
            // values are plain character data, it takes again: that one is not loaded.
            if (shape.plainValues && IsCheckedSkeleton(shape.skeleton)) {
                response = std::move(text);
                return S_OK;
            }
            // The values' blanks must reach it as they are sent.
            bool loaded = false;
            try {
                loaded = xml::LoadUtf8Text(check.Get(), text);
            } catch (const HResultError&) {
            }
            if (!loaded) {
                // What a document holds after a load it refused is not known: not lent again.
                check.ReplaceByNew();
                return E_FAIL;
            }
            if (shape.plainValues) RememberCheckedSkeleton(shape.skeleton);
            response = std::move(text);
            return S_OK;
        },
        NoMemoryIsUnexpected());
}

}  // namespace quenby::extension
