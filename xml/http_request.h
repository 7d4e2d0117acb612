// The HTTP request the surrogate posts its SOAP calls with: the operations of the platform's
// XML HTTP request class that the surrogate uses (open, setRequestHeader, send, status, the
// response's bytes and headers), on Winsock. The platform's class sends an empty body for a
// DOM document and takes milliseconds per exchange; this one writes each request in one piece
// on a kept connection.
//
// One object carries one exchange at a time and belongs to one thread; connections are
// pooled per endpoint for the whole process and shared safely between threads. A request
// is written at most once: a kept connection found closed is left before anything is
// written to it, and one that fails after the first byte left fails the send.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quenby::xml {

// What a URL this request cannot serve gives.
inline constexpr HRESULT kUnknownScheme =
    static_cast<HRESULT>(0x800C000D);                                     // INET_E_UNKNOWN_PROTOCOL
inline constexpr HRESULT kInvalidUrl = static_cast<HRESULT>(0x800C0002);  // INET_E_INVALID_URL
// A response that is not HTTP, or a connection that ends inside one.
inline constexpr HRESULT kBadResponse = static_cast<HRESULT>(0x800C0003);  // INET_E_NO_SESSION
// The exchange's time-out passed (HRESULT_FROM_WIN32(ERROR_TIMEOUT)).
inline constexpr HRESULT kTimedOut = static_cast<HRESULT>(0x800705B4);

struct Url {
    bool secure = false;       // https: the exchange runs over TLS
    std::string host;          // as written, without brackets
    unsigned short port = 80;  // 443 when secure and none is written
    std::string path;          // from the first "/", "/" when there is none
};
// Parses "http://host[:port][/path]" or "https://..." (scheme in any case). Another scheme gives
// kUnknownScheme; no host, a bad port or no scheme gives kInvalidUrl. The URL is in UTF-8.
HRESULT ParseUrl(const std::string& utf8, Url& out);

class HttpRequest {
  public:
    HttpRequest() = default;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;
    ~HttpRequest() = default;

    // Only synchronous requests are served (E_INVALIDARG otherwise); the URL is checked here.
    // Method and URL are in UTF-8.
    HRESULT Open(const std::string& method, const std::string& url, bool async = false);
    // The whole of each following send (connecting, writing, reading) ends with kTimedOut
    // once this many milliseconds passed; INFINITE, the default, sets no limit.
    void SetTimeout(DWORD ms) { timeoutMs_ = ms; }
    // Work for the following sends to do once the request has left and before the wait for
    // the response, when the caller would otherwise only wait; empty, the default, does none.
    void SetWhileAnswering(std::function<void()> work) { whileAnswering_ = std::move(work); }
    // Headers in the order given. "Host" and "Content-Length" are the request's own, and a
    // header named like the method ("POST") would read as a second request line: such
    // names are not sent. Name and value are in UTF-8.
    HRESULT SetRequestHeader(const std::string& name, const std::string& value);
    // Raw body bytes.
    HRESULT SendBytes(const std::string& body);

    // After a successful send.
    long Status() const { return status_; }
    const std::string& ResponseBytes() const { return responseBody_; }
    // The value of a response header (first of that name, any case), empty when absent.
    std::string ResponseHeader(const std::string& name) const;
    // After a failed send: what was wrong with the server's certificate when that failed
    // it, empty otherwise.
    const std::string& CertificateProblem() const { return problem_; }

  private:
    DWORD timeoutMs_ = INFINITE;
    std::function<void()> whileAnswering_;
    bool opened_ = false;
    std::string method_;
    Url url_;
    std::vector<std::pair<std::string, std::string>> headers_;
    long status_ = 0;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
    std::string responseBody_;
    std::string problem_;
};

// Closes the kept-alive connections that no exchange is using, for a module that unloads.
void CloseIdleConnections();

}  // namespace quenby::xml
