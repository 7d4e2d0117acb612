/*
 * Serves HTTP on loopback with one accepting thread and one worker thread for each connection. A
 * worker gathers bytes until a whole request is buffered, records it if asked, runs the handler
 * and sends back its bytes as they are. Handlers run outside the lock, so with several connections
 * they may run at the same time. The stopping_ flag ends every wait, and cs_ guards the request
 * list.
 */
#include "scripted_server.h"

#include "system_owners.h"

#include <ws2tcpip.h>

#include <stdexcept>

namespace quenby::test {

SOCKET ListenOnLoopback(unsigned short port, int backlog) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL reuse = TRUE;
    setsockopt(l, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(l, backlog) != 0) {
        closesocket(l);
        throw std::runtime_error("test server cannot listen");
    }
    return l;
}

ScriptedServer::ScriptedServer(unsigned short port, Handler handler, bool record)
    : handler_(std::move(handler)), record_(record), listener_(ListenOnLoopback(port)) {
    // Started last, when the listener is already open: a client can connect as soon as the
    // constructor returns, and a failed listen throws before any thread exists.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
    stopping_ = true;
    // Only the acceptor adds to workers_, so once it is joined the loop below can walk the list
    // without the lock.
    acceptor_.join();
    closesocket(listener_);
    for (auto& t : workers_) t.join();
}

std::vector<ReceivedRequest> ScriptedServer::Requests() const {
    Lock lock(cs_);
    return requests_;
}

// Blocking calls are not woken by closing a socket under Wine: wait in short slices.
bool ScriptedServer::WaitReadable(SOCKET s) {
    while (!stopping_) {
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(s, &rd);
        timeval slice{0, 20000};
        int n = select(0, &rd, nullptr, nullptr, &slice);
        // Zero means the 20 ms slice ran out, so stopping_ is looked at again; a negative result
        // is an error and counts as not readable.
        if (n != 0) return n > 0;
    }
    return false;
}

void ScriptedServer::AcceptLoop() {
    for (;;) {
        if (!WaitReadable(listener_)) return;
        SOCKET s = accept(listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) return;
        if (stopping_) {
            closesocket(s);
            return;
        }
        int n = ++connections_;
        Lock lock(cs_);
        workers_.emplace_back([this, s, n] { Serve(s, n); });
    }
}

void ScriptedServer::Serve(SOCKET s, int connection) {
    std::string buf;
    char chunk[8192];
    int index = 0;
    // Reads more; false when the client ended the connection or the server stops.
    auto more = [&] {
        if (!WaitReadable(s)) return false;
        int n = recv(s, chunk, sizeof(chunk), 0);
        // Zero is an orderly close and a negative value a reset; both count as ended by the
        // client. A stop has already returned above, uncounted.
        if (n <= 0) {
            ++closedByClient_;
            return false;
        }
        buf.append(chunk, static_cast<size_t>(n));
        return true;
    };
    for (;;) {
        size_t end;
        while ((end = buf.find("\r\n\r\n")) == std::string::npos)
            if (!more()) goto done;
        ReceivedRequest r;
        // Keeps the CRLF of the last header line but drops the blank line, which is the form
        // HeaderLines expects.
        r.head = buf.substr(0, end + 2);
        buf.erase(0, end + 4);
        size_t length = 0;
        for (const auto& line : HeaderLines(r.head))
            if (_strnicmp(line.c_str(), "Content-Length:", 15) == 0)
                length = strtoul(line.c_str() + 15, nullptr, 10);
        while (buf.size() < length)
            if (!more()) goto done;
        r.body = buf.substr(0, length);
        // Bytes past the body stay in buf and begin the next request.
        buf.erase(0, length);
        r.connection = connection;
        r.indexOnConnection = ++index;
        if (record_) {
            Lock lock(cs_);
            requests_.push_back(r);
        }
        ScriptedAnswer answer = handler_(r);
        if (answer.delayMs) Sleep(answer.delayMs);
        if (!answer.bytes.empty())
            send(s, answer.bytes.data(), static_cast<int>(answer.bytes.size()), 0);
        if (answer.closeAfter) break;
    }
done:
    shutdown(s, SD_SEND);
    closesocket(s);
}

std::string LengthResponse(int status, const std::string& body, const std::string& extraHeaders) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" +
           body;
}

std::vector<std::string> HeaderLines(const std::string& head) {
    std::vector<std::string> lines;
    // For "GET / HTTP/1.1\r\nHost: a\r\n", pos starts at 14 and next is 23, giving the 7
    // characters "Host: a"; then pos + 2 equals the size, 25, and the loop ends.
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos + 2 < head.size()) {
        size_t next = head.find("\r\n", pos + 2);
        lines.push_back(head.substr(pos + 2, next - pos - 2));
        pos = next;
    }
    return lines;
}

}  // namespace quenby::test
