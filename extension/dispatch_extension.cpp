#include "extension_base.h"
#include "com_owners.h"
#include "errors.h"

#include "charset.h"
#include "class_objects.h"
#include "xml_dom.h"
#include "document_pool.h"
#include "invalid_request_fault.h"
#include "reply_writer.h"
#include "request_intake.h"
#include "soap_invocation.h"
#include "support_watch.h"
#include "wsdl_request.h"

#include <cstring>

namespace quenby::extension {
namespace {

constexpr DWORD kSoapActionSize = 1024;

}  // namespace

BOOL DispatchExtension::GetVersion(HSE_VERSION_INFO* info) {
    if (!info) return FALSE;
    info->dwExtensionVersion = 0x00040000;
    static const char kDescription[] = "Portico";
    std::memcpy(info->lpszExtensionDesc, kDescription, sizeof(kDescription));
    return TRUE;
}

DWORD DispatchExtension::HandleRequest(EXTENSION_CONTROL_BLOCK* ecb) {
    if (AsksForDescription(ecb)) return SendDescription(ecb);
    if (!ecb || !ecb->lpszMethod || std::strcmp(ecb->lpszMethod, "POST") != 0)
        return HSE_STATUS_ERROR;
    ComInit com(COINIT_MULTITHREADED);
    if (FAILED(com.hr())) return HSE_STATUS_ERROR;
    try {
        // Values keep their blanks; the reader skips the blank text between elements.
        xml::HeldDocuments::Lease request(RequestDocuments());
        xml::HeldDocuments::Lease responseCheck(ResponseCheckDocuments());

        std::string body;
        std::wstring text;
        const UINT codePage = CodePageOfContentType(ecb->lpszContentType);
        // A charset this machine cannot read is refused like a body that is not XML. A UTF-8
        // body goes to the DOM as its bytes, sparing two conversions.
        const bool bodyRead =
            ReadRequestBody(ecb, body) && (codePage == CP_UTF8 || DecodeBody(body, codePage, text));
        // Text that does not load leaves the document empty, and the envelope is not found.
        if (bodyRead) {
            bool loaded = false;
            try {
                if (codePage == CP_UTF8) {
                    // Bytes that are no UTF-8 are a fatal error of the document: nothing of
                    // it reaches an object, as nothing of a body the parser refuses does.
                    const std::string_view bytes = Utf8BodyText(body);
                    loaded = IsUtf8(bytes.data(), bytes.size()) &&
                             request.LoadUtf8(bytes.data(), bytes.size());
                } else {
                    loaded = request.LoadText(text);
                }
            } catch (const HResultError&) {
            }
            // A reused document that did not take this text is not handed on.
            if (!loaded) request.ReplaceByNew();
        }

        char action[kSoapActionSize] = {};
        DWORD size = kSoapActionSize;
        if (!ecb->GetServerVariable ||
            !ecb->GetServerVariable(ecb->ConnID, const_cast<char*>("HTTP_SOAPACTION"), action,
                                    &size))
            return HSE_STATUS_ERROR;
        std::wstring iid, method;
        if (!SplitSoapAction(std::string(action, strnlen(action, kSoapActionSize)), iid, method))
            return HSE_STATUS_ERROR;

        // Our own web server watches the registrations' signal while the request comes, and
        // says whether it saw it unset; any other refuses both, and the look is made here.
        BOOL watchQuiet = FALSE;
        if (ecb->ServerSupportFunction) {
            ecb->ServerSupportFunction(ecb->ConnID, kSupportWatchEvent, RegistrationsWatchEvent(),
                                       nullptr, nullptr);
            if (!ecb->ServerSupportFunction(ecb->ConnID, kSupportWatchQuiet, &watchQuiet, nullptr,
                                            nullptr))
                watchQuiet = FALSE;
        }

        Bstr iidText(iid), methodName(method);
        std::string reply;
        // A body that could not be read in full is refused like one that is not XML.
        int failed = 1;
        if (bodyRead) {
            SoapInvocation invocation(iidText.Get(), methodName.Get(), responseCheck);
            invocation.SetWatchQuiet(watchQuiet != FALSE);
            invocation.SetQueryClass(
                QueryParameter(ecb->lpszQueryString ? ecb->lpszQueryString : "", "class")
                    .value_or(L""));
            failed = invocation.Process(request.Get(), reply);
        }
        const bool sent = failed == 0
                              ? SendReply(ecb, "200 OK", reply)
                              : SendReply(ecb, "500 Internal Server Error", InvalidRequestFault);
        // The client has its answer: the trees go now rather than in the next loads, but for
        // one the next request of its shape reuses.
        request.Empty();
        responseCheck.Empty();
        return sent ? HSE_STATUS_SUCCESS : HSE_STATUS_ERROR;
    } catch (...) {
        return HSE_STATUS_ERROR;
    }
}

}  // namespace quenby::extension
