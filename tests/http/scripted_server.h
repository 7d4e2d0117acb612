// A small Winsock HTTP server for tests: answers each request with what the test's handler
// returns (raw response bytes), and records what arrived and on how many connections.
#pragma once

#include "system_owners.h"

#include <winsock2.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quenby::test {

struct ReceivedRequest {
    std::string head;  // request line and header lines, up to the blank line
    std::string body;
    int connection = 0;  // 1 for the first accepted connection
    int indexOnConnection = 0;
};

struct ScriptedAnswer {
    std::string bytes;  // none: the request is read and not answered
    bool closeAfter = false;
    DWORD delayMs = 0;
};

class ScriptedServer {
  public:
    using Handler = std::function<ScriptedAnswer(const ReceivedRequest&)>;
    // With `record` false nothing is kept of the requests (Requests() stays empty), for a
    // server that answers without end.
    ScriptedServer(unsigned short port, Handler handler, bool record = true);
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    ~ScriptedServer();

    std::vector<ReceivedRequest> Requests() const;
    int Connections() const { return connections_.load(); }
    // Connections that the client ended (its side closed or reset).
    int ClosedByClient() const { return closedByClient_.load(); }

  private:
    void AcceptLoop();
    void Serve(SOCKET s, int connection);
    bool WaitReadable(SOCKET s);

    Handler handler_;
    bool record_;
    SOCKET listener_ = INVALID_SOCKET;
    std::atomic<int> connections_{0};
    std::atomic<int> closedByClient_{0};
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable CriticalSection cs_;
    std::vector<ReceivedRequest> requests_;
    std::vector<std::thread> workers_;
};

// A socket listening on 127.0.0.1:port (address reuse on); throws when it cannot listen.
SOCKET ListenOnLoopback(unsigned short port, int backlog = 64);

// "HTTP/1.1 <status> X" with Content-Length and the body.
std::string LengthResponse(int status, const std::string& body,
                           const std::string& extraHeaders = std::string());

// The header lines of a request head, without the request line, as "Name: value".
std::vector<std::string> HeaderLines(const std::string& head);

}  // namespace quenby::test
