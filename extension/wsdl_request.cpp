#include "wsdl_request.h"

#include "com_owners.h"
#include "public_address.h"
#include "reply_writer.h"
#include "request_intake.h"
#include "served_classes.h"
#include "soap_invocation.h"
#include "wsdl_writer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace quenby::extension {
namespace {

std::string Variable(EXTENSION_CONTROL_BLOCK* ecb, const char* name) {
    char value[1024] = {};
    DWORD size = sizeof(value);
    // A variable that is missing or does not fit the buffer reads as empty, the same as one that
    // is set to nothing.
    if (!ecb->GetServerVariable ||
        !ecb->GetServerVariable(ecb->ConnID, const_cast<char*>(name), value, &size))
        return std::string();
    return std::string(value, strnlen(value, sizeof(value)));
}

// The decoded path as a URL's path again: what is not plain is escaped.
std::string PathOfUrl(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        // The range test comes first because strchr would also find the terminating null. A space
        // becomes %20, and a percent sign %25, so that the path decodes to the same bytes.
        if (c > 0x20 && c < 0x7F && !std::strchr("\"#%<>?[\\]^`{|}", c)) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        }
    }
    return out.empty() || out[0] != '/' ? "/" + out : out;
}

// The URL by which clients reach this endpoint, without its query.
std::string EndpointUrl(EXTENSION_CONTROL_BLOCK* ecb) {
    RequestOrigin origin;
    origin.host = Variable(ecb, "HTTP_HOST");
    if (origin.host.empty())
        origin.host = Variable(ecb, "SERVER_NAME") + ":" + Variable(ecb, "SERVER_PORT");
    origin.https = Variable(ecb, "HTTPS") == "on";
    origin.remoteAddress = Variable(ecb, "REMOTE_ADDR");
    origin.forwarded = Variable(ecb, "HTTP_FORWARDED");
    origin.forwardedProto = Variable(ecb, "HTTP_X_FORWARDED_PROTO");
    origin.forwardedHost = Variable(ecb, "HTTP_X_FORWARDED_HOST");
    return PublicUrl(origin, ReadPublicAddressSettings(), PathOfUrl(Variable(ecb, "URL")));
}

// The document, or an empty text when there is none to give.
std::string Description(EXTENSION_CONTROL_BLOCK* ecb) {
    const std::string query = ecb->lpszQueryString ? ecb->lpszQueryString : "";
    std::wstring clsid = QueryParameter(query, "class").value_or(L"");
    std::wstring iid = QueryParameter(query, "interface").value_or(L"");
    if (clsid.empty() && (iid.empty() || !OnlyServedClass(iid, clsid))) return std::string();
    if (iid.empty() && !OnlyServedInterface(clsid, iid)) return std::string();

    Bstr clsidText(clsid), iidText(iid);
    RequestSnapshot snapshot;
    if (FAILED(LoadServedTypeLibrary(snapshot, clsidText.Get(), iidText.Get())))
        return std::string();
    wsdl::ServiceDescription description;
    if (wsdl::DescribeInterface(snapshot.TypeLibrary().Get(), clsid, iid, description) != S_OK)
        return std::string();
    return wsdl::WsdlDocument(description, wsdl::ServiceLocation(EndpointUrl(ecb), clsid));
}

}  // namespace

bool AsksForDescription(EXTENSION_CONTROL_BLOCK* ecb) {
    return ecb && ecb->lpszMethod && std::strcmp(ecb->lpszMethod, "GET") == 0 &&
           ecb->lpszQueryString && QueryParameter(ecb->lpszQueryString, "wsdl").has_value();
}

DWORD SendDescription(EXTENSION_CONTROL_BLOCK* ecb) {
    // Declared outside the try block so that COM outlasts the type library that Description holds,
    // also when an exception unwinds it.
    ComInit com(COINIT_MULTITHREADED);
    if (FAILED(com.hr())) return HSE_STATUS_ERROR;
    try {
        const std::string document = Description(ecb);
        const bool sent = document.empty() ? SendReply(ecb, "404 Not Found", document)
                                           : SendReply(ecb, "200 OK", document);
        return sent ? HSE_STATUS_SUCCESS : HSE_STATUS_ERROR;
    } catch (...) {
        return HSE_STATUS_ERROR;
    }
}

}  // namespace quenby::extension
