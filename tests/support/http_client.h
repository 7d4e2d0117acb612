// A plain Winsock client that speaks HTTP/1.1 to a server on 127.0.0.1 byte for byte.
#pragma once

#include <winsock2.h>

#include <string>
#include <utility>
#include <vector>

namespace quenby::test {

struct HttpResponse {
    bool received = false;  // false when the connection ended before a whole response
    int status = 0;         // 0: no response came
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;  // as written
    std::string body;
    // A header's value (the name in any case), empty when absent.
    std::string Header(const std::string& name) const;
};

class HttpClient {
  public:
    HttpClient() = default;
    // The port that Exchange connects to.
    explicit HttpClient(unsigned short port) : port_(port) {}
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    bool Connect(unsigned short port);
    bool Send(const std::string& bytes);
    // One response: by Content-Length, else up to the close. Interim 1xx answers are skipped.
    // The answer to a HEAD request is bodiless: it ends with its header.
    HttpResponse Read(bool bodiless = false);
    // What arrives up to and including the marker (all of it when the marker never comes).
    std::string ReadUntil(const std::string& marker);
    // Everything until the server closes (or the time-out), unparsed.
    std::string ReadAll();
    // True when something arrives (or the server closes) within waitMs.
    bool Readable(DWORD waitMs);
    // True when the server has closed its side (a read gives end of stream).
    bool PeerClosed();
    void Close();

    // Sends the request text as it is on the kept connection and reads one response;
    // connects again when the server had closed the connection, and lets it go when the
    // response ends it.
    HttpResponse Exchange(const std::string& request);

  private:
    bool Fill();

    unsigned short port_ = 0;
    SOCKET s_ = INVALID_SOCKET;
    std::string in_;
    bool eof_ = false;
    std::string lastRead_;  // how the last read that gave nothing ended
};

// GET of a path with a Host header, as a whole request text.
std::string Get(const std::string& target, const std::string& extraHeaders = std::string());
std::string Post(const std::string& target, const std::string& body,
                 const std::string& extraHeaders = std::string());

}  // namespace quenby::test
