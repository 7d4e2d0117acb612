// One SOAP message and its address: owns the Envelope, and writes either the whole HTTP
// POST request or the envelope alone.
#pragma once

#include "envelope.h"

#include <windows.h>

#include <memory>
#include <ostream>
#include <string>

namespace quenby {

class HttpPacket {
  public:
    // host: with its scheme ("http://", "https://") or without one, then "http://" is put
    // in front; path: without its leading slash; soapAction: the
    // header's value without quotes; methodName: kept, not written.
    HttpPacket(const std::string& host, const std::string& path, const std::string& soapAction,
               const std::string& methodName);
    HttpPacket(const HttpPacket&) = delete;
    HttpPacket& operator=(const HttpPacket&) = delete;
    virtual ~HttpPacket();

    // Borrowed; valid as long as the packet.
    Envelope* GetEnvelope() const { return envelope.get(); }
    const std::string& GetHostUrl() const { return hostUrl; }
    const std::string& GetRequestLineTail() const { return requestLineTail; }
    const std::string& GetContentType() const { return contentType; }
    const std::string& GetSoapAction() const { return soapActionValue; }

    // The request line, header lines and envelope, or with envelopeOnly the envelope alone.
    HRESULT Stream(std::ostream* os, bool envelopeOnly);
    HRESULT Stream(std::ostream& os, bool envelopeOnly) { return Stream(&os, envelopeOnly); }

  private:
    std::unique_ptr<Envelope> envelope;
    std::string host;
    std::string path;
    std::string soapAction;
    std::string methodName;
    std::string requestLine;
    std::string requestLineTail;
    std::string hostLine;
    std::string hostUrl;
    std::string contentTypeLine;
    std::string contentType;
    std::string contentLengthPrefix;
    std::string soapActionLine;
    std::string soapActionValue;
};

}  // namespace quenby
