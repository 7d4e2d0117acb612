/*
 * Drives a local HTTP server over one blocking loopback connection that is kept between requests.
 * Post only puts the request text together; Exchange sends it, connecting first if need be, and
 * reads one reply from the socket. Bytes that arrive beyond that reply wait in pending_ for the
 * next Exchange, and Close discards them with the socket. INVALID_SOCKET in socket_ means not
 * connected.
 */
#include "http_client.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quenby::test {
namespace {

struct WinsockUser {
    WinsockUser() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUser() { WSACleanup(); }
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

// The static starts Winsock once, before the first socket call, and cleans up at process exit.
HttpClient::HttpClient(unsigned short port) : port_(port) { static WinsockUser winsock; }

HttpClient::~HttpClient() { Close(); }

bool HttpClient::Connect() {
    Close();
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) return false;
    BOOL noDelay = TRUE;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof(noDelay));
    // In milliseconds: a recv that waits 30 seconds fails, and Exchange treats that like a lost
    // connection.
    DWORD timeout = 30000;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
               sizeof(timeout));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        Close();
        return false;
    }
    return true;
}

void HttpClient::Close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
    // Leftovers of the old connection would otherwise be read as the start of the next reply.
    pending_.clear();
}

HttpReply HttpClient::Exchange(const std::string& request) {
    HttpReply reply;
    // The server may have dropped a kept connection, so a failed or partial send gets one more try
    // on a new one. A failure while reading is not retried.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (socket_ == INVALID_SOCKET && !Connect()) return reply;
        if (send(socket_, request.data(), static_cast<int>(request.size()), 0) ==
            static_cast<int>(request.size()))
            break;
        Close();
    }
    if (socket_ == INVALID_SOCKET) return reply;

    std::string& data = pending_;
    char buf[8192];
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        int n = recv(socket_, buf, sizeof(buf), 0);
        if (n <= 0) {
            // Built before Close, which could change the last error.
            reply.statusLine =
                "recv " + std::to_string(n) + " error " + std::to_string(WSAGetLastError());
            Close();
            return reply;
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
    std::string head = data.substr(0, headerEnd);
    data.erase(0, headerEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    reply.statusLine = head.substr(0, lineEnd);
    std::size_t sp = reply.statusLine.find(' ');
    // For HTTP/1.1 200 OK the blank is at 8, and atoi reads from 9 and stops after 200.
    if (sp != std::string::npos) reply.status = std::atoi(reply.statusLine.c_str() + sp + 1);
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t v = line.find_first_not_of(' ', colon + 1);
            // Names are stored in lower case for the lookups below; a repeated header keeps its
            // last value.
            reply.headers[Lower(line.substr(0, colon))] =
                v == std::string::npos ? std::string() : line.substr(v);
        }
        pos = e + 2;
    }
    auto length = reply.headers.find("content-length");
    if (length != reply.headers.end()) {
        std::size_t want =
            static_cast<std::size_t>(std::strtoul(length->second.c_str(), nullptr, 10));
        while (data.size() < want) {
            int n = recv(socket_, buf, sizeof(buf), 0);
            if (n <= 0) {
                Close();
                return reply;
            }
            data.append(buf, static_cast<std::size_t>(n));
        }
        reply.body = data.substr(0, want);
        data.erase(0, want);
    } else {
        // Without a length the reply ends with the connection.
        int n;
        while ((n = recv(socket_, buf, sizeof(buf), 0)) > 0)
            data.append(buf, static_cast<std::size_t>(n));
        // data is pending_ itself, so the body has to be copied before Close clears it.
        reply.body = data;
        Close();
    }
    auto connection = reply.headers.find("connection");
    if (connection != reply.headers.end() && Lower(connection->second) == "close") Close();
    reply.received = true;
    return reply;
}

// A null soapAction leaves the header out; other text goes in as given, with no quotes added.
std::string HttpClient::Post(const std::string& body, const char* soapAction,
                             const std::string& method, const std::string& contentType) {
    std::string r = method + " /soap/Portico.dll HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    r += "Content-Type: " + contentType + "\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (soapAction) r += std::string("SOAPAction: ") + soapAction + "\r\n";
    return r + "\r\n" + body;
}

}  // namespace quenby::test
