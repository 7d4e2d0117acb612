#include "connection.h"

namespace quenby::host {

namespace {
std::string AddressText(const sockaddr_in& a) {
    char buf[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, const_cast<in_addr*>(&a.sin_addr), buf, sizeof buf);
    return buf;
}
}  // namespace

Connection::Connection(SOCKET s, DWORD ioTimeoutMs) : s_(s), ioTimeoutMs_(ioTimeoutMs) {
    int len = sizeof peer_;
    getpeername(s_, reinterpret_cast<sockaddr*>(&peer_), &len);
    len = sizeof local_;
    getsockname(s_, reinterpret_cast<sockaddr*>(&local_), &len);
}

Connection::~Connection() { closesocket(s_); }

// Under this platform an event the socket layer sets itself wakes a wait in one system call,
// and a read in non-blocking mode is taken at once, where an overlapped read posted on the
// thread costs two more, its completion included.
bool Connection::Watch() {
    ready_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    return ready_ && WSAEventSelect(s_, ready_.Get(), FD_READ | FD_CLOSE) == 0;
}

Connection* Connection::FromOverlapped(OVERLAPPED* ov) {
    return static_cast<ReadOverlapped*>(ov)->owner;
}

bool Connection::PostRead() {
    {
        Lock guard(lock_);
        readPending = true;
        cancelled = false;
    }
    static_cast<OVERLAPPED&>(ov_) = OVERLAPPED{};
    ov_.owner = this;
    WSABUF b{sizeof buf_, buf_};
    DWORD flags = 0;
    if (WSARecv(s_, &b, 1, nullptr, &flags, &ov_, nullptr) == 0 ||
        WSAGetLastError() == WSA_IO_PENDING)
        return true;
    Lock guard(lock_);
    readPending = false;
    return false;
}

void Connection::Received(DWORD n) {
    if (n > sizeof buf_) n = sizeof buf_;
    input_.append(buf_, n);
}

void Connection::CancelRead() {
    if (!readPending || cancelled) return;
    cancelled = true;
    CancelIoEx(reinterpret_cast<HANDLE>(s_), &ov_);
}

ReadResult Connection::ReadSoon(DWORD waitMs) {
    size_t n = 0;
    ReadResult r = Receive(buf_, sizeof buf_, GetTickCount64() + waitMs, n);
    if (r == ReadResult::Data) input_.append(buf_, n);
    return r;
}

ReadResult Connection::Receive(char* buf, int n, ULONGLONG deadline, size_t& got) {
    got = 0;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        // A signal can be left over from bytes that an earlier read took.
        if (WaitForSingleObject(ready_.Get(), left) != WAIT_OBJECT_0) return ReadResult::TimedOut;
        int r = recv(s_, buf, n, 0);
        if (r > 0) {
            got = static_cast<size_t>(r);
            return ReadResult::Data;
        }
        if (r == 0) return ReadResult::Closed;
        if (WSAGetLastError() != WSAEWOULDBLOCK) return ReadResult::Failed;
    }
}

ReadResult Connection::Read(char* buf, size_t n, size_t& got) {
    got = 0;
    if (n == 0) return ReadResult::Data;
    if (!input_.empty()) {
        got = n < input_.size() ? n : input_.size();
        memcpy(buf, input_.data(), got);
        input_.erase(0, got);
        return ReadResult::Data;
    }
    int want = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
    return Receive(buf, want, GetTickCount64() + ioTimeoutMs_, got);
}

bool Connection::Send(const char* data, size_t n) { return Send(data, n, nullptr, 0); }

bool Connection::Send(const char* first, size_t firstLen, const char* second, size_t secondLen) {
    constexpr size_t kMaxPiece = 1u << 30;
    while (firstLen + secondLen > 0) {
        WSABUF pieces[2];
        DWORD count = 0;
        if (firstLen)
            pieces[count++] = {static_cast<ULONG>(firstLen < kMaxPiece ? firstLen : kMaxPiece),
                               const_cast<char*>(first)};
        if (secondLen && (count == 0 || firstLen < kMaxPiece))
            pieces[count++] = {static_cast<ULONG>(secondLen < kMaxPiece ? secondLen : kMaxPiece),
                               const_cast<char*>(second)};
        DWORD sent = 0;
        if (WSASend(s_, pieces, count, &sent, 0, nullptr, nullptr) != 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK || !SendWhenRoom(pieces, count, sent))
                return false;
        }
        if (sent == 0) return false;
        const size_t fromFirst = sent < firstLen ? sent : firstLen;
        first += fromFirst;
        firstLen -= fromFirst;
        second += sent - fromFirst;
        secondLen -= sent - fromFirst;
    }
    return true;
}

// A client that reads slowly, or not at all: what is left waits for room, at most the
// connection's time-out, as a blocking write with a send time-out would.
bool Connection::SendWhenRoom(WSABUF* pieces, DWORD count, DWORD& sent) {
    Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done) return false;
    OVERLAPPED ov{};
    // The low bit keeps the completion off the port.
    ov.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<UINT_PTR>(done.Get()) | 1);
    DWORD flags = 0;
    if (WSASend(s_, pieces, count, &sent, 0, &ov, nullptr) != 0) {
        if (WSAGetLastError() != WSA_IO_PENDING) return false;
        const bool timedOut = WaitForSingleObject(done.Get(), ioTimeoutMs_) != WAIT_OBJECT_0;
        if (timedOut) CancelIoEx(reinterpret_cast<HANDLE>(s_), &ov);
        if (!WSAGetOverlappedResult(s_, &ov, &sent, TRUE, &flags)) {
            if (timedOut) WSASetLastError(WSAETIMEDOUT);
            return false;
        }
    }
    return true;
}

std::string Connection::PeerAddress() const { return AddressText(peer_); }
std::string Connection::PeerPort() const { return std::to_string(ntohs(peer_.sin_port)); }
std::string Connection::LocalAddress() const { return AddressText(local_); }
std::string Connection::LocalPort() const { return std::to_string(ntohs(local_.sin_port)); }

}  // namespace quenby::host
