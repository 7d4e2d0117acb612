// One client connection: its socket, the one overlapped read the completion port may hold
// for it, the bytes read so far, and where the reading of its next request stands.
#pragma once

#include "chunked_body.h"
#include "system_owners.h"
#include "request_head.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace quenby::host {

enum class ReadResult { Data, Closed, TimedOut, Failed };

// Where a connection stands between two reads.
enum class Phase {
    Idle,       // waiting for the first byte of a request
    Head,       // part of a request head has come
    Body,       // the head is read; the body's first part is coming
    Serving,    // a thread runs the request
    Discard,    // reading past the body the extension left unread
    Lingering,  // answered and shut down; reading what the client still sends
};

class Connection {
  public:
    explicit Connection(SOCKET s);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    static Connection* FromOverlapped(OVERLAPPED* ov);
    // Starts the one overlapped read; false when the socket failed at once. Once it returns
    // true the connection belongs to the completion that the read will bring.
    bool PostRead();
    // Takes the bytes of a finished read into Input().
    void Received(DWORD n);
    // Cancels a pending read whose deadline passed; called with Guard() held.
    void CancelRead();
    // Waits on this thread, at most waitMs, for bytes that are about to come (the next
    // request of a client that just got its answer), without the completion port; Data when
    // they came (in Input()), TimedOut when not, Closed or Failed.
    ReadResult ReadSoon(HANDLE event, DWORD waitMs);

    // Blocking read for ReadClient: buffered input first, then the socket, whose receive
    // time-out bounds the wait.
    ReadResult Read(char* buf, size_t n, size_t& got);
    // Blocking read into Input() when it is empty, for a body whose coding is read here; the
    // socket's receive time-out bounds the wait.
    ReadResult Fill();
    bool Send(const char* data, size_t n);
    // Both parts in one write (a gathered send), so that a header and a small body leave as
    // one segment without being copied together first.
    bool Send(const char* first, size_t firstLen, const char* second, size_t secondLen);

    std::string& Input() { return input_; }
    SOCKET Socket() const { return s_; }
    std::string PeerAddress() const;
    std::string PeerPort() const;
    // The local end is looked up when first asked for: most requests never ask.
    std::string LocalAddress();
    std::string LocalPort();

    // Between the thread that owns the connection and the one that cancels late reads.
    CriticalSection& Guard() { return lock_; }
    bool readPending = false;  // under Guard()
    bool cancelled = false;    // under Guard(): the read was cancelled for its deadline

    // Kept by the server while it reads the next request; deadline is read under Guard().
    Phase phase = Phase::Idle;
    ULONGLONG deadline = 0;
    ULONGLONG started = 0;          // first byte of the request, for the log
    RequestHead head;               // valid from Phase::Body on
    unsigned long long unread = 0;  // Phase::Discard: body bytes still to read past
    ChunkedBody chunked;            // from Phase::Body on, for a chunked body
    std::string decoded;            // Phase::Body: the chunked body's first part, decoded
    size_t lingered = 0;            // Phase::Lingering: bytes read past since the close

  private:
    struct ReadOverlapped : OVERLAPPED {
        Connection* owner;
    };

    ReadOverlapped ov_{};
    SOCKET s_;
    std::string input_;
    sockaddr_in peer_{};
    const sockaddr_in& Local();

    sockaddr_in local_{};
    bool localKnown_ = false;  // under lock_
    CriticalSection lock_;
    char buf_[4096];  // what one read brings; small, so that idle connections cost little
};

}  // namespace quenby::host
