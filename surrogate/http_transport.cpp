#include "http_transport.h"

#include "call_results.h"
#include "diagnostics.h"
#include "document_pool.h"
#include "http_request.h"
#include "packet.h"
#include "transport_settings.h"
#include "xml_dom.h"

#include <new>
#include <sstream>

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

struct ExchangeParts {
    std::wstring url;
    std::wstring requestLineTail;
    std::wstring contentType;
    std::wstring soapAction;
};

struct Received {
    std::string body;
    std::string contentType;
};

// The POST and its answer; a time-out is CO_E_REMOTE_COMMUNICATION_FAILURE.
HRESULT Exchange(const ExchangeParts& p, const std::string& requestBytes, DWORD timeoutMs,
                 HANDLE settingsWatch, Received& response) {
    return Reported(
        "COM error in HTTP send/receive thread, %#08x.\n",
        "Unexpected application error in HTTP send/receive thread\n", [&]() -> HRESULT {
            xml::HttpRequest request;
            request.SetTimeout(timeoutMs);
            // The response's settings are read once it is in; the wait for it watches them.
            request.SetWatch(settingsWatch);
            Check(request.Open(L"POST", p.url, false));
            Check(request.SetRequestHeader(L"POST", p.requestLineTail));
            Check(request.SetRequestHeader(L"HOST", p.url));
            Check(request.SetRequestHeader(L"Content-Type", p.contentType + L"; charset=utf-8"));
            Check(request.SetRequestHeader(L"SOAPAction", p.soapAction));
            // The DOM's load is the check: only text it takes as a whole document is sent. That
            // text is a serialization of the document, blanks and all, without the layout the
            // DOM's own adds.
            PooledDocument doc(DocumentUse::Request);
            if (!xml::LoadUtf8Text(doc.Get(), requestBytes)) throw HResultError(E_UNEXPECTED);
            HRESULT hr = request.SendBytes(requestBytes);
            if (hr == xml::kTimedOut) return CO_E_REMOTE_COMMUNICATION_FAILURE;
            Check(hr);
            if (request.Status() != 200)
                throw HResultError(
                    static_cast<HRESULT>(static_cast<ULONG>(kHttpStatusBase) | request.Status()));
            response.body = request.ResponseBytes();
            response.contentType = request.ResponseHeader("Content-Type");
            const TransportSettings after =
                CurrentSettings(request.WatchQuietAtEnd() ? settingsWatch : nullptr);
            Check(after.responseKey);
            if (!after.responsePath.empty())  // UTF-8, as the request's
                WriteDump(after.responsePath,
                          WideToAnsi(xml::BodyText(response.body, response.contentType), CP_UTF8));
            return S_OK;
        });
}

}  // namespace

HttpTransport::HttpTransport(const PacketParts& parts) : endpoint_(parts[0]) {
    packet_.reset(new (std::nothrow) HttpPacket(parts[0], parts[1], parts[2], parts[3]));
}

HttpTransport::~HttpTransport() = default;

bool HttpTransport::LoadResponse(IXMLDOMDocument* doc) const {
    return xml::LoadBody(doc, responseBody_, responseType_);
}

HRESULT HttpTransport::Transmit() {
    return Reported(
        "COM error while streaming HTTP packet, %#08x.\n",
        "Unexpected application error while streaming HTTP packet\n", [&]() -> HRESULT {
            if (!packet_) throw HResultError(E_OUTOFMEMORY);
            std::ostringstream text;
            Check(packet_->Stream(text, true));
            const std::string envelope = text.str();

            const TransportSettings settings = CurrentSettings();
            Check(settings.requestKey);
            WriteDump(settings.requestPath, envelope);

            ExchangeParts parts;
            parts.url = AnsiToWide(packet_->GetHostUrl());
            parts.requestLineTail = AnsiToWide(packet_->GetRequestLineTail());
            parts.contentType = AnsiToWide(packet_->GetContentType());
            parts.soapAction = AnsiToWide(packet_->GetSoapAction());

            Check(settings.settingsKey);
            if (!settings.timeoutGiven)
                DebugLine(
                    "NOTE: SOAP response timeout period not specified in Registry (using "
                    "INFINITE).\n");
            // No limit still has one: a server that never answers must not hold the caller.
            const DWORD limit = settings.timeoutGiven && settings.timeoutMs != INFINITE
                                    ? settings.timeoutMs
                                    : kDefaultTimeoutMs;
            Received response;
            Check(Exchange(parts, envelope, limit, settings.watch, response));
            responseBody_ = std::move(response.body);
            responseType_ = std::move(response.contentType);
            return S_OK;
        });
}

}  // namespace quenby::surrogate
