// One request as the extension sees it: the control block, the server variables, and the
// callbacks through which it reads the body and writes the response.
#pragma once

#include "connection.h"
#include "options.h"
#include "system_owners.h"
#include "request_head.h"

#include <windows.h>
#include <httpext.h>

#include <string>
#include <vector>

namespace quenby::host {

// What the server reads ahead into the control block; the rest comes through ReadClient.
constexpr DWORD kPreloadBytes = 48 * 1024;

class RequestContext {
  public:
    // With `chunked`, the body goes on past the preload in that coding, of a length not known
    // yet; the decoder stays the caller's.
    RequestContext(Connection& conn, const RequestHead& head, const Options& options,
                   std::string preload, ChunkedBody* chunked);
    RequestContext(const RequestContext&) = delete;
    RequestContext& operator=(const RequestContext&) = delete;
    ~RequestContext();

    EXTENSION_CONTROL_BLOCK* Ecb() { return &ecb_; }
    // After HSE_STATUS_PENDING: waits for HSE_REQ_DONE_WITH_SESSION, gives its status.
    DWORD WaitDone(DWORD status);
    bool AnythingSent();
    // Sends a header that no body followed; false when the connection failed.
    bool Finish();
    // The host's own answer to a failed request that wrote nothing.
    void SendStatus(int status);
    // Whether the connection can carry the next request once this one is finished.
    bool Reusable(DWORD status);
    // Body bytes the extension left unread, of a body of known length.
    unsigned long long Unread() const { return unread_; }
    // Whether any of the body is still on the wire, of either kind.
    bool BodyLeft() const {
        return unread_ > 0 || (chunked_ && chunked_->Status() != ChunkedBody::State::Done);
    }
    // 400 or 413 when the chunked body turned out malformed or too large while the extension
    // read it, else 0.
    int BodyRefusal() const { return bodyRefusal_; }
    int StatusForLog();
    unsigned long long BytesSent();

  private:
    static BOOL WINAPI GetServerVariable(HCONN conn, LPSTR name, LPVOID buffer, LPDWORD size);
    static BOOL WINAPI WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD flags);
    static BOOL WINAPI ReadClient(HCONN conn, LPVOID buffer, LPDWORD size);
    static BOOL WINAPI ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD size,
                                             LPDWORD dataType);
    static RequestContext* From(HCONN conn);

    bool Variable(const std::string& name, std::string& value) const;
    // The header part (the host's or the extension's header) and the body part, in one write.
    BOOL Write(const char* header, DWORD headerLen, const char* body, DWORD bodyLen);
    BOOL FlushHeader();
    BOOL SendHeader(const char* status, size_t statusLen, const char* headers, size_t headersLen,
                    int keepConn);
    BOOL ReadChunked(char* buffer, LPDWORD size);

    DWORD magic_;
    Connection& conn_;
    const RequestHead& head_;
    EXTENSION_CONTROL_BLOCK ecb_{};
    std::string method_, query_, pathInfo_, pathTranslated_, contentType_;
    std::string preload_;
    unsigned long long unread_;  // body bytes still on the wire
    ChunkedBody* chunked_;       // the rest of a chunked body, when there is one
    int bodyRefusal_ = 0;
    const bool isHead_;  // the answer goes without its body

    CriticalSection lock_;  // writes may come from another thread after HSE_STATUS_PENDING
    bool headerSent_ = false;
    bool anySent_ = false;
    bool ioFailed_ = false;
    int exKeepConn_ = -1;  // -1: header without the keep-alive choice
    bool lengthKnown_ = false;
    unsigned long long length_ = 0;
    bool extensionCloses_ = false;
    int headerStatus_ = 0;
    unsigned long long bodySent_ = 0;
    unsigned long long bytesSent_ = 0;
    std::string pendingHeader_;  // sent with the first body bytes, in one write
    CONDITION_VARIABLE doneChanged_ = CONDITION_VARIABLE_INIT;
    bool done_ = false;
    DWORD doneStatus_ = HSE_STATUS_SUCCESS;
};

}  // namespace quenby::host
