#include "server.h"

#include "http_status.h"
#include "request_context.h"

namespace quenby::host {

namespace {
// Connections waiting for a free thread beyond this are turned away with 503.
constexpr size_t kMaxQueued = 1024;

// End of the header block: the empty line. Returns the offset just past it, or npos;
// headLen receives the length of the text before the empty line.
size_t FindHeadEnd(const std::string& in, size_t limit, size_t& headLen) {
    size_t n = in.size() < limit ? in.size() : limit;
    for (size_t i = 0; i < n; ++i) {
        if (in[i] != '\n') continue;
        size_t j = i + 1;
        if (j < in.size() && in[j] == '\r') ++j;
        if (j < in.size() && in[j] == '\n') {
            headLen = i;
            return j + 1;
        }
    }
    return std::string::npos;
}

// Empty lines before a request line are allowed and dropped.
void DropLeadingNewlines(std::string& in) {
    size_t k = 0;
    while (k < in.size() && (in[k] == '\r' || in[k] == '\n')) ++k;
    if (k) in.erase(0, k);
}
}  // namespace

Server::Server(const Options& options, const ExtensionLibrary& extension)
    : options_(options), extension_(extension) {
    InitializeConditionVariable(&queueReady_);
}

Server::~Server() {
    Stop(0);
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
}

bool Server::Start(std::string& error) {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == INVALID_SOCKET) {
        error = "cannot create a socket (" + std::to_string(WSAGetLastError()) + ")";
        return false;
    }
    BOOL exclusive = TRUE;
    setsockopt(listener_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(options_.port);
    if (inet_pton(AF_INET, options_.address.c_str(), &addr.sin_addr) != 1) {
        error = "not an IPv4 address: " + options_.address;
        return false;
    }
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, SOMAXCONN) != 0) {
        error = "cannot listen on " + options_.address + ":" + std::to_string(options_.port) +
                " (" + std::to_string(WSAGetLastError()) + ")";
        return false;
    }
    for (unsigned i = 0; i < options_.threads; ++i) {
        threads_.emplace_back(CreateThread(nullptr, 0, &Server::WorkerMain, this, 0, nullptr));
        if (!threads_.back()) {
            threads_.pop_back();
            error = "cannot start the threads";
            return false;
        }
    }
    threads_.emplace_back(CreateThread(nullptr, 0, &Server::AcceptMain, this, 0, nullptr));
    if (!threads_.back()) {
        threads_.pop_back();
        error = "cannot start the threads";
        return false;
    }
    return true;
}

bool Server::Stop(DWORD waitMs) {
    InterlockedExchange(&stopping_, 1);
    {
        Lock guard(queueLock_);
        WakeAllConditionVariable(&queueReady_);
    }
    ULONGLONG deadline = GetTickCount64() + waitMs;
    bool all = true;
    for (Handle& t : threads_) {
        ULONGLONG now = GetTickCount64();
        DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        if (WaitForSingleObject(t.Get(), left) != WAIT_OBJECT_0) all = false;
    }
    if (all) threads_.clear();
    Lock guard(queueLock_);
    for (SOCKET s : queue_) closesocket(s);
    queue_.clear();
    return all;
}

DWORD WINAPI Server::AcceptMain(void* self) {
    static_cast<Server*>(self)->AcceptLoop();
    return 0;
}

DWORD WINAPI Server::WorkerMain(void* self) {
    static_cast<Server*>(self)->WorkerLoop();
    return 0;
}

void Server::AcceptLoop() {
    while (!stopping_) {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(listener_, &fds);
        timeval tv{0, 200000};
        if (select(0, &fds, nullptr, nullptr, &tv) <= 0) continue;
        SOCKET s = accept(listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) continue;
        BOOL on = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        // A client that stops reading our answer must not hold a thread for ever.
        DWORD sendTimeout = options_.readTimeoutMs;
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeout),
                   sizeof sendTimeout);
        Lock guard(queueLock_);
        if (queue_.size() >= kMaxQueued) {
            std::string r = StatusResponse(503);
            send(s, r.data(), static_cast<int>(r.size()), 0);
            closesocket(s);
            continue;
        }
        queue_.push_back(s);
        WakeConditionVariable(&queueReady_);
    }
}

void Server::WorkerLoop() {
    for (;;) {
        SOCKET s = INVALID_SOCKET;
        {
            Lock guard(queueLock_);
            while (queue_.empty() && !stopping_)
                SleepConditionVariableCS(&queueReady_, queueLock_.Native(), INFINITE);
            if (stopping_) return;
            s = queue_.front();
            queue_.pop_front();
        }
        Connection conn(s, &stopping_);
        Serve(conn);
    }
}

void Server::Reject(Connection& conn, int status, const RequestHead* head, ULONGLONG started) {
    std::string r = StatusResponse(status);
    bool sent = conn.Send(r.data(), r.size());
    log_.Write(head ? head->method : std::string(), head ? head->rawPath : std::string(), status,
               sent ? r.size() : 0, GetTickCount64() - started);
    conn.LingeringClose();
}

void Server::Serve(Connection& conn) {
    std::string& in = conn.Input();
    for (;;) {
        // The request head: the wait for its first byte is the idle time, the rest must
        // come within the read time.
        ULONGLONG idleDeadline = GetTickCount64() + options_.idleTimeoutMs;
        ULONGLONG headDeadline = 0;
        ULONGLONG started = GetTickCount64();
        size_t headLen = 0, headEnd;
        DropLeadingNewlines(in);
        while ((headEnd = FindHeadEnd(in, kMaxHeadBytes, headLen)) == std::string::npos) {
            if (in.size() >= kMaxHeadBytes) {
                Reject(conn, 431, nullptr, started);
                return;
            }
            if (!in.empty() && headDeadline == 0) {
                headDeadline = GetTickCount64() + options_.readTimeoutMs;
                started = GetTickCount64();
            }
            ReadResult r = conn.Fill(in.empty() ? idleDeadline : headDeadline);
            if (r == ReadResult::TimedOut && !in.empty()) {
                Reject(conn, 408, nullptr, started);
                return;
            }
            if (r != ReadResult::Data) return;
            DropLeadingNewlines(in);
        }
        if (headDeadline == 0) started = GetTickCount64();

        RequestHead head;
        int status = ParseRequestHead(in.substr(0, headLen), head);
        in.erase(0, headEnd);
        if (status != 0) {
            Reject(conn, status, &head, started);
            return;
        }
        if (head.contentLength > options_.maxBody) {
            Reject(conn, 413, &head, started);
            return;
        }

        // The part of the body that goes into the control block.
        const size_t preloadLen = static_cast<size_t>(
            head.contentLength < kPreloadBytes ? head.contentLength : kPreloadBytes);
        if (head.expectContinue && in.size() < head.contentLength) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!conn.Send(kContinue, sizeof kContinue - 1)) return;
        }
        ULONGLONG bodyDeadline = GetTickCount64() + options_.readTimeoutMs;
        while (in.size() < preloadLen) {
            ReadResult r = conn.Fill(bodyDeadline);
            if (r == ReadResult::TimedOut) {
                Reject(conn, 408, &head, started);
                return;
            }
            if (r != ReadResult::Data) return;
        }
        std::string preload = in.substr(0, preloadLen);
        in.erase(0, preloadLen);

        RequestContext ctx(conn, head, options_, std::move(preload));
        DWORD result = ctx.WaitDone(extension_.Call(ctx.Ecb()));
        ctx.Finish();

        if (result == HSE_STATUS_ERROR && !ctx.AnythingSent()) {
            ctx.SendServerError();
            log_.Write(head.method, head.rawPath, 500, ctx.BytesSent(), GetTickCount64() - started);
            conn.LingeringClose();
            return;
        }
        bool keep = ctx.Reusable(result) && !stopping_;
        // What the extension left of the body is read past before the next request.
        unsigned long long unread = ctx.Unread();
        ULONGLONG drainDeadline = GetTickCount64() + options_.readTimeoutMs;
        while (keep && unread > 0) {
            size_t take = in.size() < unread ? in.size() : static_cast<size_t>(unread);
            in.erase(0, take);
            unread -= take;
            if (unread > 0 && conn.Fill(drainDeadline) != ReadResult::Data) keep = false;
        }
        log_.Write(head.method, head.rawPath, ctx.StatusForLog(), ctx.BytesSent(),
                   GetTickCount64() - started);
        if (!keep) {
            if (ctx.Unread() > 0) conn.LingeringClose();
            return;
        }
    }
}

}  // namespace quenby::host
