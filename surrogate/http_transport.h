// The HTTP exchange of one intercepted call: owns the call's packet, dumps the request and
// carries out the exchange on the caller's thread, every wait in it bounded by the
// configured time-out (kDefaultTimeoutMs when none is), so that nothing of a call that
// gave up stays behind.
#pragma once

#include "held_documents.h"
#include "machine_settings.h"
#include "request_serializer.h"

#include <msxml2.h>

#include <memory>
#include <string>

namespace quenby {
class HttpPacket;
}

namespace quenby::surrogate {

class HttpTransport {
  public:
    explicit HttpTransport(const PacketParts& parts);
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;
    ~HttpTransport();

    // Null when it could not be allocated.
    HttpPacket* Packet() const { return packet_.get(); }
    // The server object the call reaches (server_object.h), carried in an HTTP header too;
    // when the server answers that it does not hold it, Transmit gives RPC_E_DISCONNECTED.
    void SetObjectId(const std::string& id) { objectId_ = id; }
    // At most this long, whatever the settings allow.
    void LimitTime(DWORD ms) { mostMs_ = ms; }
    // `plainMarkup`: the serializer wrote the envelope of plain markup alone
    // (EncodeRequest), so it is well-formed as written; any other is sent only when the DOM
    // takes it.
    HRESULT Transmit(bool plainMarkup);
    // The response as it came (empty when nothing came), and its Content-Type value, which
    // names its charset.
    const std::string& ResponseBody() const { return responseBody_; }
    const std::string& ResponseType() const { return responseType_; }
    // The object identifier the answer's HTTP header carried; empty when none.
    const std::string& AnswerObjectId() const { return answerObjectId_; }

  private:
    // As it came, with its Content-Type value, which names its charset.
    std::string responseBody_;
    std::string responseType_;
    std::unique_ptr<HttpPacket> packet_;
    std::string objectId_;
    std::string answerObjectId_;
    DWORD mostMs_ = INFINITE;
};

// How long an exchange may take when "ResponseTimeout" holds no limit.
inline constexpr DWORD kDefaultTimeoutMs = 60000;

}  // namespace quenby::surrogate
