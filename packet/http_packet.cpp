/*
 * Prepares the fixed header lines once in the constructor, then writes them around a length that
 * is worked out anew on each call. The envelope is streamed twice for a full request, first into a
 * buffer to measure it and then to the caller's stream. Both passes must give the same text, so
 * the tree must not change during the call.
 */
#include "http_packet.h"

#include "stream_write.h"

#include <sstream>

namespace quenby {

using packet_detail::GuardedWrite;
using packet_detail::Put;
using packet_detail::Raise;

HttpPacket::HttpPacket(const std::string& host, const std::string& path,
                       const std::string& soapAction, const std::string& methodName)
    : envelope(new Envelope(this)),
      host(host),
      path(path),
      soapAction(soapAction),
      methodName(methodName) {
    // The tail starts with a blank so that it can follow the method name directly: path "a/b"
    // gives "POST /a/b HTTP/1.1", and an empty path gives "POST / HTTP/1.1".
    requestLineTail = " /" + path + " HTTP/1.1";
    requestLine = "POST" + requestLineTail + "\r\n";
    hostUrl = host.find("http://") != std::string::npos ? host : "http://" + host;
    hostLine = "HOST: " + hostUrl + "\r\n";
    contentType = "text/xml";
    contentTypeLine = "Content-Type: " + contentType + "\r\n";
    contentLengthPrefix = "Content-Length: ";
    soapActionValue = soapAction;
    // The second line break is the blank line that ends the HTTP headers, so this line has to be
    // written last.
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
