#include "http_packet.h"

#include "stream_write.h"

#include <cctype>
#include <sstream>

namespace quenby {

using packet_detail::GuardedWrite;
using packet_detail::Put;
using packet_detail::Raise;

namespace {

// A scheme's name and "://" in front: a letter, then letters, digits, "+", "-" or ".". Which
// schemes are served is the transport's to say.
bool HasScheme(const std::string& url) {
    const size_t sep = url.find("://");
    if (sep == std::string::npos || sep == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (size_t i = 1; i < sep; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

HttpPacket::HttpPacket(const std::string& host, const std::string& path,
                       const std::string& soapAction, const std::string& methodName)
    : envelope(new Envelope(this)),
      host(host),
      path(path),
      soapAction(soapAction),
      methodName(methodName) {
    requestLineTail = " /" + path + " HTTP/1.1";
    requestLine = "POST" + requestLineTail + "\r\n";
    hostUrl = HasScheme(host) ? host : "http://" + host;
    hostLine = "HOST: " + hostUrl + "\r\n";
    contentType = "text/xml";
    contentTypeLine = "Content-Type: " + contentType + "\r\n";
    contentLengthPrefix = "Content-Length: ";
    soapActionValue = soapAction;
    soapActionLine = "SOAPAction: \"" + soapActionValue + "\"\r\n\r\n";
}

HttpPacket::~HttpPacket() = default;

HRESULT HttpPacket::Stream(std::ostream* os, bool envelopeOnly) {
    return GuardedWrite(os, "Internal error while streaming HTTP packet, %#08x.",
                        "Unexpected application error while streaming HTTP packet", [&] {
                            if (!envelopeOnly) {
                                // Measured first, so a failure here leaves the stream as it was.
                                std::ostringstream measure;
                                Raise(envelope->Stream(&measure));
                                // The position after writing to an empty buffer is the byte count:
                                // 300 bytes of envelope give "Content-Length: 300".
                                const auto length = measure.tellp();
                                Put(os, requestLine);
                                Put(os, hostLine);
                                Put(os, contentTypeLine);
                                Put(os, contentLengthPrefix);
                                Put(os, std::to_string(static_cast<long long>(length)));
                                Put(os, "\r\n");
                                Put(os, soapActionLine);
                            }
                            Raise(envelope->Stream(os));
                        });
}

}  // namespace quenby
