/*
 * A small blocking HTTP client for a server on this machine. Received bytes pass through Fill into
 * in_, and the reading methods cut what they need from its front, leaving the rest for the next
 * call. Once a receive ends, fails or times out, eof_ stops further reading until Connect starts
 * afresh. Exchange connects when it has to, sends, and reads one response; the other methods work
 * on a connection made before.
 */
#include "http_client.h"

#include "text.h"

#include <ws2tcpip.h>

#include <cstdlib>

namespace quenby::test {

namespace {
// A server that does not answer within this counts as not answering.
constexpr DWORD kReadTimeoutMs = 30000;

struct WinsockUser {
    WinsockUser() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
    ~WinsockUser() { WSACleanup(); }
};
}  // namespace

std::string HttpResponse::Header(const std::string& name) const {
    // The first match wins, and a missing header looks the same as an empty one.
    for (const auto& h : headers)
        if (EqualsNoCase(h.first, name)) return h.second;
    return std::string();
}

HttpClient::~HttpClient() { Close(); }

void HttpClient::Close() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    s_ = INVALID_SOCKET;
}

bool HttpClient::Connect(unsigned short port) {
    // Winsock starts at the first Connect and stays up until the process ends.
    static WinsockUser winsock;
    Close();
    // Bytes and the end mark of an earlier connection must not leak into the new one.
    in_.clear();
    eof_ = false;
    s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s_ == INVALID_SOCKET) return false;
    DWORD timeout = kReadTimeoutMs;
    setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
               sizeof timeout);
    BOOL on = TRUE;
    // Without this, small pieces sent one after another could be held back and merged before they
    // reach the server.
    setsockopt(s_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
    Close();
    return false;
}

bool HttpClient::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // send may take fewer bytes than offered, so the loop goes on from where it stopped.
        int n = send(s_, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool HttpClient::Fill() {
    if (eof_) return false;
    char buf[16384];
    int n = recv(s_, buf, sizeof buf, 0);
    if (n <= 0) {
        // Read hands this text out as the status line, so a failed test shows why no response
        // came.
        lastRead_ = "recv " + std::to_string(n) + " error " + std::to_string(WSAGetLastError());
        eof_ = true;
        return false;
    }
    in_.append(buf, static_cast<size_t>(n));
    return true;
}

HttpResponse HttpClient::Read(bool bodiless) {
    HttpResponse r;
    for (;;) {
        size_t end;
        while ((end = in_.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) {
                r.statusLine = lastRead_;
                return r;
            }
        std::string head = in_.substr(0, end);
        in_.erase(0, end + 4);
        size_t nl = head.find("\r\n");
        r.statusLine = head.substr(0, nl);
        // In "HTTP/1.1 200 OK" the code starts at offset 9 and ends at 12, the least length that
        // holds one; a shorter line gives -1.
        r.status = r.statusLine.size() >= 12 ? std::atoi(r.statusLine.c_str() + 9) : -1;
        r.headers.clear();
        size_t pos = nl == std::string::npos ? head.size() : nl + 2;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            std::string line = head.substr(pos, e - pos);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string v = line.substr(colon + 1);
                while (!v.empty() && v[0] == ' ') v.erase(0, 1);
                r.headers.emplace_back(line.substr(0, colon), v);
            }
            pos = e + 2;
        }
        // An interim response such as 100 Continue has no body and is followed by the real one, so
        // its head is dropped and the next is read.
        if (r.status >= 100 && r.status < 200) continue;
        break;
    }
    std::string length = r.Header("Content-Length");
    r.received = true;
    // A response to HEAD may state a length and yet send no body; waiting for it would last until
    // the time-out.
    if (bodiless) return r;
    if (!length.empty()) {
        size_t n = static_cast<size_t>(std::strtoull(length.c_str(), nullptr, 10));
        while (in_.size() < n)
            if (!Fill()) break;
        // If the connection ends early the body is what came: with a length of 10 and 4 bytes
        // received, take is 4 and received turns false.
        size_t take = in_.size() < n ? in_.size() : n;
        r.received = take == n;
        r.body = in_.substr(0, take);
        in_.erase(0, take);
    } else {
        // With no length the body runs to the end of the connection and is kept just as it
        // arrived.
        while (Fill()) {
        }
        r.body = in_;
        in_.clear();
    }
    return r;
}

std::string HttpClient::ReadUntil(const std::string& marker) {
    size_t at;
    // The whole buffer is searched each time, as the marker may be split between two receives. If
    // the end comes first, all that is left is returned without it.
    while ((at = in_.find(marker)) == std::string::npos)
        if (!Fill()) return ReadAll();
    std::string part = in_.substr(0, at + marker.size());
    in_.erase(0, at + marker.size());
    return part;
}

std::string HttpClient::ReadAll() {
    while (Fill()) {
    }
    std::string all = in_;
    in_.clear();
    return all;
}

bool HttpClient::Readable(DWORD waitMs) {
    // select sees only the socket, so bytes already buffered and an end already met are answered
    // here.
    if (!in_.empty() || eof_) return true;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(s_, &fds);
    // 1500 ms becomes 1 s and 500000 microseconds.
    timeval tv{static_cast<long>(waitMs / 1000), static_cast<long>((waitMs % 1000) * 1000)};
    return select(0, &fds, nullptr, nullptr, &tv) > 0;
}

bool HttpClient::PeerClosed() {
    if (!in_.empty()) return false;
    char c;
    int n = recv(s_, &c, 1, 0);
    if (n > 0) {
        // The byte read as a probe belongs to the next response, and as in_ is empty it lands at
        // the front.
        in_.push_back(c);
        return false;
    }
    // An orderly end or a reset both mean the server let the connection go; a time-out
    // does not.
    return n == 0 || WSAGetLastError() != WSAETIMEDOUT;
}

HttpResponse HttpClient::Exchange(const std::string& request) {
    bool sent = false;
    // The server may have dropped a kept connection since the last exchange, so a failed send gets
    // one more try. Close marks the socket invalid, which makes that try connect anew.
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if ((s_ == INVALID_SOCKET || eof_) && !Connect(port_)) return HttpResponse();
        sent = Send(request);
        if (!sent) Close();
    }
    if (!sent) return HttpResponse();
    HttpResponse r = Read();
    // Without a length the response ended with the connection.
    if (!r.received || r.Header("Content-Length").empty() ||
        EqualsNoCase(r.Header("Connection"), "close"))
        Close();
    return r;
}

// The extra headers, if given, must each end in CR LF, because the blank line that closes the head
// is added right after them.
std::string Get(const std::string& target, const std::string& extraHeaders) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

std::string Post(const std::string& target, const std::string& body,
                 const std::string& extraHeaders) {
    return "POST " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extraHeaders + "\r\n" + body;
}

}  // namespace quenby::test
