#include "connection.h"

namespace quenby::host {

namespace {
// How often a waiting read looks whether the host is stopping.
constexpr ULONGLONG kStopPollMs = 200;

std::string AddressText(const sockaddr_in& a) {
    char buf[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, const_cast<in_addr*>(&a.sin_addr), buf, sizeof buf);
    return buf;
}
}  // namespace

Connection::Connection(SOCKET s, const volatile LONG* stopping) : s_(s), stopping_(stopping) {
    int len = sizeof peer_;
    getpeername(s_, reinterpret_cast<sockaddr*>(&peer_), &len);
    len = sizeof local_;
    getsockname(s_, reinterpret_cast<sockaddr*>(&local_), &len);
}

Connection::~Connection() { closesocket(s_); }

ReadResult Connection::WaitReadable(ULONGLONG deadline) {
    for (;;) {
        if (*stopping_) return ReadResult::Stopped;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return ReadResult::TimedOut;
        ULONGLONG wait = deadline - now;
        if (wait > kStopPollMs) wait = kStopPollMs;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(s_, &fds);
        timeval tv{static_cast<long>(wait / 1000), static_cast<long>((wait % 1000) * 1000)};
        int r = select(0, &fds, nullptr, nullptr, &tv);
        if (r == SOCKET_ERROR) return ReadResult::Failed;
        if (r > 0) return ReadResult::Data;
    }
}

ReadResult Connection::Fill(ULONGLONG deadline) {
    ReadResult w = WaitReadable(deadline);
    if (w != ReadResult::Data) return w;
    char buf[16384];
    int n = recv(s_, buf, sizeof buf, 0);
    if (n == 0) return ReadResult::Closed;
    if (n < 0) return ReadResult::Failed;
    input_.append(buf, static_cast<size_t>(n));
    return ReadResult::Data;
}

ReadResult Connection::Read(char* buf, size_t n, size_t& got, ULONGLONG deadline) {
    got = 0;
    if (n == 0) return ReadResult::Data;
    if (!input_.empty()) {
        got = n < input_.size() ? n : input_.size();
        memcpy(buf, input_.data(), got);
        input_.erase(0, got);
        return ReadResult::Data;
    }
    ReadResult w = WaitReadable(deadline);
    if (w != ReadResult::Data) return w;
    int want = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
    int r = recv(s_, buf, want, 0);
    if (r == 0) return ReadResult::Closed;
    if (r < 0) return ReadResult::Failed;
    got = static_cast<size_t>(r);
    return ReadResult::Data;
}

bool Connection::Send(const char* data, size_t n) {
    while (n > 0) {
        int chunk = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
        int r = send(s_, data, chunk, 0);
        if (r <= 0) return false;
        data += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

void Connection::LingeringClose() {
    shutdown(s_, SD_SEND);
    ULONGLONG deadline = GetTickCount64() + 1000;
    size_t drained = 0;
    char buf[16384];
    while (drained < (4u << 20)) {
        if (WaitReadable(deadline) != ReadResult::Data) break;
        int r = recv(s_, buf, sizeof buf, 0);
        if (r <= 0) break;
        drained += static_cast<size_t>(r);
    }
}

std::string Connection::PeerAddress() const { return AddressText(peer_); }
std::string Connection::PeerPort() const { return std::to_string(ntohs(peer_.sin_port)); }
std::string Connection::LocalAddress() const { return AddressText(local_); }
std::string Connection::LocalPort() const { return std::to_string(ntohs(local_.sin_port)); }

}  // namespace quenby::host
