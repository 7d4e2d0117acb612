// One client connection: buffered reads that give up at a deadline or when the host stops,
// and whole writes.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace quenby::host {

enum class ReadResult { Data, Closed, TimedOut, Failed, Stopped };

class Connection {
  public:
    Connection(SOCKET s, const volatile LONG* stopping);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Appends what arrives to Input(), waiting at most until the tick count deadline.
    ReadResult Fill(ULONGLONG deadline);
    // Reads into buf, taking buffered input first; at most n bytes, at least one unless the
    // result is not Data.
    ReadResult Read(char* buf, size_t n, size_t& got, ULONGLONG deadline);
    bool Send(const char* data, size_t n);
    // Ends our side and reads what the peer still sends for a short while, so that an
    // unread request body does not turn our last answer into a reset.
    void LingeringClose();

    std::string& Input() { return input_; }
    SOCKET Socket() const { return s_; }
    std::string PeerAddress() const;
    std::string PeerPort() const;
    std::string LocalAddress() const;
    std::string LocalPort() const;

  private:
    ReadResult WaitReadable(ULONGLONG deadline);

    SOCKET s_;
    const volatile LONG* stopping_;
    std::string input_;
    sockaddr_in peer_{};
    sockaddr_in local_{};
};

}  // namespace quenby::host
