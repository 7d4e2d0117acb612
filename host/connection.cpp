#include "connection.h"

#include "system_owners.h"

namespace quenby::host {

namespace {
std::string AddressText(const sockaddr_in& a) {
    char buf[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, const_cast<in_addr*>(&a.sin_addr), buf, sizeof buf);
    return buf;
}

}  // namespace

Connection::Connection(SOCKET s) : s_(s) {
    int len = sizeof peer_;
    getpeername(s_, reinterpret_cast<sockaddr*>(&peer_), &len);
}

Connection::~Connection() { closesocket(s_); }

Connection* Connection::FromOverlapped(OVERLAPPED* ov) {
    // Holds only for the OVERLAPPED that PostRead used; the one in ReadSoon is a plain local
    // without an owner.
    return static_cast<ReadOverlapped*>(ov)->owner;
}

bool Connection::PostRead() {
    {
        Lock guard(lock_);
        // Set before the read starts, because its completion may be handled on another thread
        // before WSARecv returns.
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
    // A read that failed to start brings no completion, so nothing else would take the flag back.
    readPending = false;
    return false;
}

void Connection::Received(DWORD n) {
    if (n > sizeof buf_) n = sizeof buf_;
    input_.append(buf_, n);
}

void Connection::CancelRead() {
    // One cancel per posted read; the flag stays set until PostRead starts the next.
    if (!readPending || cancelled) return;
    cancelled = true;
    CancelIoEx(reinterpret_cast<HANDLE>(s_), &ov_);
}

ReadResult Connection::ReadSoon(HANDLE event, DWORD waitMs) {
    OVERLAPPED ov{};
    // The low bit keeps the completion off the port.
    ov.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<UINT_PTR>(event) | 1);
    WSABUF b{sizeof buf_, buf_};
    DWORD flags = 0, n = 0;
    if (WSARecv(s_, &b, 1, &n, &flags, &ov, nullptr) != 0) {
        if (WSAGetLastError() != WSA_IO_PENDING) return ReadResult::Failed;
        if (WaitForSingleObject(event, waitMs) != WAIT_OBJECT_0)
            CancelIoEx(reinterpret_cast<HANDLE>(s_), &ov);
        if (!WSAGetOverlappedResult(s_, &ov, &n, TRUE, &flags))
            return WSAGetLastError() == WSA_OPERATION_ABORTED ? ReadResult::TimedOut
                                                              : ReadResult::Failed;
    }
    if (n == 0) return ReadResult::Closed;
    input_.append(buf_, n);
    return ReadResult::Data;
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
    int r = recv(s_, buf, want, 0);
    if (r == 0) return ReadResult::Closed;
    if (r < 0) return WSAGetLastError() == WSAETIMEDOUT ? ReadResult::TimedOut : ReadResult::Failed;
    got = static_cast<size_t>(r);
    return ReadResult::Data;
}

ReadResult Connection::Fill() {
    if (!input_.empty()) return ReadResult::Data;
    size_t got = 0;
    const ReadResult r = Read(buf_, sizeof buf_, got);
    if (r == ReadResult::Data) input_.append(buf_, got);
    return r;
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
        // The second piece joins only when the first fits whole; otherwise its bytes would go out
        // ahead of the first one's remainder.
        if (secondLen && (count == 0 || firstLen < kMaxPiece))
            pieces[count++] = {static_cast<ULONG>(secondLen < kMaxPiece ? secondLen : kMaxPiece),
                               const_cast<char*>(second)};
        DWORD sent = 0;
        if (WSASend(s_, pieces, count, &sent, 0, nullptr, nullptr) != 0 || sent == 0) return false;
        // A partial send is split across both: of 100 and 50 bytes with 120 sent, the first is
        // done and the second moves on by 20, leaving 30.
        const size_t fromFirst = sent < firstLen ? sent : firstLen;
        first += fromFirst;
        firstLen -= fromFirst;
        second += sent - fromFirst;
        secondLen -= sent - fromFirst;
    }
    return true;
}

std::string Connection::PeerAddress() const { return AddressText(peer_); }
std::string Connection::PeerPort() const { return std::to_string(ntohs(peer_.sin_port)); }
// A socket's own address stays what it was when it was accepted, whatever the peer does since.
const sockaddr_in& Connection::Local() {
    // The lock lets one thread fill local_ while others wait; afterwards it no longer changes, so
    // the returned reference can be read without the lock.
    Lock guard(lock_);
    if (!localKnown_) {
        int len = sizeof local_;
        getsockname(s_, reinterpret_cast<sockaddr*>(&local_), &len);
        localKnown_ = true;
    }
    return local_;
}

std::string Connection::LocalAddress() { return AddressText(Local()); }
std::string Connection::LocalPort() { return std::to_string(ntohs(Local().sin_port)); }

}  // namespace quenby::host
