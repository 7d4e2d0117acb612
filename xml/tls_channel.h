// The client side of one TLS session, through the platform's Schannel (SSPI). It moves no
// bytes itself: the caller sends what it is given and feeds in what arrives, so that the
// connection's own waits, and their deadline, stay the caller's.
#pragma once

#include <windows.h>
#define SECURITY_WIN32
#include <security.h>

#include <string>

namespace quenby::xml {

class TlsChannel {
  public:
    TlsChannel() = default;
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;
    ~TlsChannel();

    // Starts the handshake with `host` (the server name is sent for a host name, never for
    // an address); `out` gets the first bytes to send.
    HRESULT Begin(const std::string& host, std::string& out);
    // Bytes that arrived during the handshake; `out` gets what to send back. S_OK once the
    // handshake is done, S_FALSE while it needs more bytes.
    HRESULT Continue(const char* in, size_t n, std::string& out);
    // The server's certificate against the machine's trusted roots and the host's name; a
    // failure is the check's error, with `why` in words.
    HRESULT CheckServer(const std::string& host, std::string& why) const;

    // Plain bytes as records to send.
    HRESULT Seal(const std::string& plain, std::string& out);
    // Records that arrived, their plain bytes appended to `plain`; a record not yet whole
    // waits for the next bytes. `closed` once the server ended the session.
    HRESULT Unseal(const char* in, size_t n, std::string& plain, bool& closed);

  private:
    HRESULT Step(std::string& out);
    CredHandle cred_{};
    CtxtHandle ctx_{};
    bool haveCred_ = false;
    bool haveCtx_ = false;
    bool done_ = false;
    std::wstring target_;  // the server name sent, empty for an address
    std::string pending_;  // received and not yet used
    SecPkgContext_StreamSizes sizes_{};
};

}  // namespace quenby::xml
