#include "http_transport.h"

#include "call_results.h"
#include "diagnostics.h"
#include "endpoint_credentials.h"
#include "document_pool.h"
#include "errors.h"
#include "http_body.h"
#include "http_request.h"
#include "object_identifier.h"
#include "packet.h"
#include "plain_markup.h"
#include "system_owners.h"
#include "text_conversion.h"
#include "trace.h"
#include "transport_settings.h"
#include "xml_dom.h"

#include <new>
#include <optional>
#include <ostream>
#include <streambuf>

namespace quenby::surrogate {

namespace {

// A file that cannot be written is no failure of the call.
void WriteDump(const std::string& path, const std::string& bytes) {
    if (path.empty()) return;
    Handle f(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return;
    DWORD written = 0;
    WriteFile(f.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// In UTF-8.
struct ExchangeParts {
    std::string url;
    std::string contentType;
    std::string soapAction;
    std::string authorization;  // empty: none sent
    std::string objectId;
};

// Room for the envelope of most calls, so that streaming it seldom grows the string.
constexpr size_t kEnvelopeReserve = 2048;

// Writes what a stream is given onto the end of a string.
class StringSink : public std::streambuf {
  public:
    explicit StringSink(std::string& out) : out_(out) {}

  protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        out_.append(s, static_cast<size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            out_.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

  private:
    std::string& out_;
};

struct Received {
    std::string body;
    std::string contentType;
    std::string objectId;
};

// The POST and its answer; a time-out is CO_E_REMOTE_COMMUNICATION_FAILURE.
HRESULT Exchange(const ExchangeParts& p, const std::string& requestBytes, bool plainMarkup,
                 DWORD timeoutMs, Received& response) {
    return Reported(
        "COM error in HTTP send/receive thread, %#08x.\n",
        "Unexpected application error in HTTP send/receive thread\n", [&]() -> HRESULT {
            xml::HttpRequest request;
            request.SetTimeout(timeoutMs);
            Check(request.Open("POST", p.url, false));
            Check(request.SetRequestHeader("Content-Type", p.contentType + "; charset=utf-8"));
            Check(request.SetRequestHeader("SOAPAction", p.soapAction));
            if (!p.authorization.empty())
                Check(request.SetRequestHeader("Authorization", p.authorization));
            if (!p.objectId.empty()) Check(request.SetRequestHeader(kObjectHttpHeader, p.objectId));
            // Only text the DOM takes as a whole document is sent, as written: a serialization
            // of that document, blanks and all, without the layout the DOM's own adds. Text of
            // plain markup alone it always takes; of any other only the DOM can tell
            // (plain_markup.h), so that load stays.
            std::optional<xml::HeldDocuments::Lease> doc;
            if (!plainMarkup || requestBytes.size() > kMostVouchedText) {
                doc.emplace(Documents(DocumentUse::Request));
                if (!doc->LoadUtf8(requestBytes.data(), requestBytes.size()))
                    throw HResultError(E_UNEXPECTED);
            }
            // While the server works, the check's document goes back (freeing its tree) and an
            // earlier response's tree is freed, which the next loads would otherwise do.
            request.SetWhileAnswering([&doc] {
                doc.reset();
                Documents(DocumentUse::Response).EmptyOneIdle();
            });
            QUENBY_TRACE(callward, "posting %u bytes to %s",
                         static_cast<unsigned>(requestBytes.size()), p.url.c_str());
            HRESULT hr = request.SendBytes(requestBytes);
            if (hr == xml::kTimedOut) return CO_E_REMOTE_COMMUNICATION_FAILURE;
            if (FAILED(hr) && !request.CertificateProblem().empty())
                DebugLine(("The server certificate of " + p.url +
                           " was refused: " + request.CertificateProblem() + ".\n")
                              .c_str());
            Check(hr);
            QUENBY_TRACE(callward, "answered %d, %u bytes", static_cast<int>(request.Status()),
                         static_cast<unsigned>(request.ResponseBytes().size()));
            if (request.Status() == 401) throw HResultError(kNotAuthenticated);
            if (request.Status() == 403) throw HResultError(kForbidden);
            // The server lost the object this call reaches, as the platform's remoting says
            // of a server object that is gone.
            if (request.Status() != 200 && !p.objectId.empty() &&
                request.ResponseHeader(kObjectLostHttpHeader) == p.objectId)
                return RPC_E_DISCONNECTED;
            if (request.Status() != 200)
                throw HResultError(
                    static_cast<HRESULT>(static_cast<ULONG>(kHttpStatusBase) | request.Status()));
            response.body = request.ResponseBytes();
            response.contentType = request.ResponseHeader("Content-Type");
            response.objectId = request.ResponseHeader(kObjectHttpHeader);
            // Carried as it came, but only in the bounded form that is safe in a header.
            if (!response.objectId.empty() && !IsObjectIdText(response.objectId)) {
                DebugLine(("The answer of " + p.url +
                           " names its object in no form of an object identifier.\n")
                              .c_str());
                return RPC_E_INVALID_DATA;
            }
            // The response's settings are read once it is in.
            const TransportSettings after = CurrentSettings();
            Check(after.responseKey);
            if (!after.responsePath.empty())  // UTF-8, as the request's
                WriteDump(after.responsePath,
                          WideToAnsi(xml::BodyText(response.body, response.contentType), CP_UTF8));
            return S_OK;
        });
}

}  // namespace

HttpTransport::HttpTransport(const PacketParts& parts) {
    packet_.reset(new (std::nothrow) HttpPacket(parts.endpointUrl, parts.interfaceName,
                                                parts.soapAction, parts.methodName));
}

HttpTransport::~HttpTransport() = default;

HRESULT HttpTransport::Transmit(bool plainMarkup) {
    return Reported(
        "COM error while streaming HTTP packet, %#08x.\n",
        "Unexpected application error while streaming HTTP packet\n", [&]() -> HRESULT {
            if (!packet_) throw HResultError(E_OUTOFMEMORY);
            std::string envelope;
            envelope.reserve(kEnvelopeReserve);
            StringSink sink(envelope);
            std::ostream text(&sink);
            Check(packet_->Stream(text, true));

            const TransportSettings settings = CurrentSettings();
            Check(settings.requestKey);
            WriteDump(settings.requestPath, envelope);

            ExchangeParts parts;
            parts.url = Utf8FromAnsi(packet_->GetHostUrl());
            parts.contentType = Utf8FromAnsi(packet_->GetContentType());
            parts.soapAction = Utf8FromAnsi(packet_->GetSoapAction());
            xml::Url target;
            if (SUCCEEDED(xml::ParseUrl(parts.url, target)) && target.secure)
                parts.authorization =
                    AuthorizationFor(settings, EndpointName(true, target.host, target.port));
            parts.objectId = objectId_;

            Check(settings.settingsKey);
            if (!settings.timeoutGiven)
                DebugLine(
                    "NOTE: SOAP response timeout period not specified in Registry (using "
                    "INFINITE).\n");
            // No limit still has one: a server that never answers must not hold the caller.
            DWORD limit = settings.timeoutGiven && settings.timeoutMs != INFINITE
                              ? settings.timeoutMs
                              : kDefaultTimeoutMs;
            if (limit > mostMs_) limit = mostMs_;
            Received response;
            Check(Exchange(parts, envelope, plainMarkup, limit, response));
            responseBody_ = std::move(response.body);
            responseType_ = std::move(response.contentType);
            answerObjectId_ = std::move(response.objectId);
            return S_OK;
        });
}

}  // namespace quenby::surrogate
