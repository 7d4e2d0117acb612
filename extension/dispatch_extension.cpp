#include "extension_base.h"
#include "com_owners.h"
#include "errors.h"
#include "object_identifier.h"

#include "charset.h"
#include "xml_dom.h"
#include "document_pool.h"
#include "invalid_request_fault.h"
#include "reply_writer.h"
#include "request_intake.h"
#include "soap_invocation.h"
#include "text_conversion.h"
#include "trace.h"
#include "wsdl_request.h"

#include <cstring>

namespace quenby::extension {
namespace {

constexpr DWORD kSoapActionSize = 1024;

// The object identifier the HTTP request carries; empty when none (or one too long to be).
std::wstring HttpObjectHeader(EXTENSION_CONTROL_BLOCK* ecb) {
    char text[80] = {};
    DWORD size = sizeof(text);
    if (!ecb->GetServerVariable(ecb->ConnID, const_cast<char*>(kObjectHttpVariable), text, &size))
        return std::wstring();
    std::string id(text, strnlen(text, sizeof(text)));
    const size_t first = id.find_first_not_of(" \t");
    if (first == std::string::npos) return std::wstring();
    return AnsiToWide(id.substr(first, id.find_last_not_of(" \t") - first + 1));
}

// The answer names the object it reached, or the one it did not find, for the client and
// for a load balancer that routes on it.
std::string ObjectHeaders(ObjectSession& objects) {
    if (!objects.AnswerId().empty())
        return std::string(kObjectHttpHeader) + ": " + objects.AnswerId() + "\r\n";
    // The name is the client's text: one that could break the header stays out of it.
    if (objects.Lost() && IsHeaderSafeObjectName(objects.NamedId()))
        return std::string(kObjectLostHttpHeader) + ": " + objects.NamedId() + "\r\n";
    return std::string();
}

}  // namespace

BOOL DispatchExtension::GetVersion(HSE_VERSION_INFO* info) {
    if (!info) return FALSE;
    info->dwExtensionVersion = 0x00040000;
    static const char kDescription[] = "Portico";
    std::memcpy(info->lpszExtensionDesc, kDescription, sizeof(kDescription));
    return TRUE;
}

DWORD DispatchExtension::HandleRequest(EXTENSION_CONTROL_BLOCK* ecb) {
    if (AsksForDescription(ecb)) {
        QUENBY_TRACE(portico, "GET of the WSDL");
        return SendDescription(ecb);
    }
    if (!ecb || !ecb->lpszMethod || std::strcmp(ecb->lpszMethod, "POST") != 0)
        return HSE_STATUS_ERROR;
    ComInit com(COINIT_MULTITHREADED);
    if (FAILED(com.hr())) return HSE_STATUS_ERROR;
    QUENBY_TRACE(portico, "POST of %lu bytes", static_cast<unsigned long>(ecb->cbTotalBytes));
    try {
        // Values keep their blanks; the reader skips the blank text between elements.
        xml::HeldDocuments::Lease request(RequestDocuments());

        std::string body;
        std::wstring text;
        const UINT codePage = CodePageOfContentType(ecb->lpszContentType);
        // A charset this machine cannot read is refused like a body that is not XML. A UTF-8
        // body goes to the DOM as its bytes, sparing two conversions.
        const bool bodyRead =
            ReadRequestBody(ecb, body) && (codePage == CP_UTF8 || DecodeBody(body, codePage, text));
        // Text that does not load leaves the lease a new, empty document, in which the
        // envelope is not found.
        if (bodyRead) {
            try {
                if (codePage == CP_UTF8) {
                    // Bytes that are no UTF-8 are a fatal error of the document: nothing of
                    // it reaches an object, as nothing of a body the parser refuses does.
                    const std::string_view bytes = Utf8BodyText(body);
                    if (IsUtf8(bytes.data(), bytes.size()))
                        request.LoadUtf8(bytes.data(), bytes.size());
                    else
                        request.LoadText(std::wstring());  // refused: the lease empties
                } else {
                    request.LoadText(text);
                }
            } catch (const HResultError&) {
            }
        }

        char action[kSoapActionSize] = {};
        DWORD size = kSoapActionSize;
        if (!ecb->GetServerVariable ||
            !ecb->GetServerVariable(ecb->ConnID, const_cast<char*>("HTTP_SOAPACTION"), action,
                                    &size))
            return HSE_STATUS_ERROR;
        QUENBY_TRACE(portico, "SOAPAction %.200s", action);
        std::wstring iid, method;
        if (!SplitSoapAction(std::string(action, strnlen(action, kSoapActionSize)), iid, method))
            return HSE_STATUS_ERROR;

        Bstr iidText(iid), methodName(method);
        std::string reply;
        // A body that could not be read in full is refused like one that is not XML.
        bool served = false;
        std::string objectHeaders;
        if (bodyRead) {
            SoapInvocation invocation(iidText.Get(), methodName.Get());
            invocation.SetQueryClass(
                QueryParameter(ecb->lpszQueryString ? ecb->lpszQueryString : "", "class")
                    .value_or(L""));
            invocation.Objects().SetHttpObjectHeader(HttpObjectHeader(ecb));
            served = invocation.Process(request.Get(), reply) == nullptr;
            objectHeaders = ObjectHeaders(invocation.Objects());
        }
        const bool sent = served ? SendReply(ecb, "200 OK", reply, objectHeaders)
                                 : SendReply(ecb, "500 Internal Server Error", InvalidRequestFault,
                                             objectHeaders);
        QUENBY_TRACE(portico, "answered %s%s", served ? "200" : "500 with the fixed fault",
                     sent ? "" : ", not sent in full");
        // The client has its answer: the response check's tree goes now rather than in the
        // next load (the request's goes with its lease).
        ResponseCheckDocuments().EmptyOneIdle();
        return sent ? HSE_STATUS_SUCCESS : HSE_STATUS_ERROR;
    } catch (...) {
        return HSE_STATUS_ERROR;
    }
}

}  // namespace quenby::extension
