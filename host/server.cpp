#include "server.h"

#include "crash_report.h"
#include "health_check.h"
#include "http_status.h"
#include "request_context.h"
#include "request_log.h"
#include "system_owners.h"

namespace quenby::host {

namespace {
// Completion key that tells a worker to end.
constexpr ULONG_PTR kQuitKey = 1;
// How often deadlines are looked at, and the accept loop looks whether the host stops.
constexpr DWORD kTickMs = 100;
// After the last answer: how long, and how much, the client may still send before the close.
constexpr ULONGLONG kLingerMs = 1000;
constexpr size_t kLingerBytes = 4u << 20;
// How long a thread that answered waits for the same client's next request.
constexpr DWORD kSoonMs = 5;
// The pool keeps this many threads outside the extension, for the other connections' bytes
// and requests, by starting threads while calls are in it.
constexpr LONG kSpareThreads = 2;
// A thread beyond --threads that waits this long for work ends.
constexpr DWORD kIdleMs = 10000;
// Stack reserved for each thread: a thousand hung calls must fit the address space.
constexpr SIZE_T kStackBytes = 512 * 1024;

// The worker thread's event for those waits.
thread_local HANDLE t_soonEvent = nullptr;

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

size_t PreloadLength(const RequestHead& head) {
    return static_cast<size_t>(head.contentLength < kPreloadBytes ? head.contentLength
                                                                  : kPreloadBytes);
}
}  // namespace

Server::Server(const Options& options, const ExtensionLibrary& extension, SOCKET listener)
    : options_(options), extension_(extension), listener_(listener) {}

Server::~Server() { Stop(0); }

// A client that stops reading our answer, or the body ReadClient waits for, must not hold a
// thread for ever.
bool Server::SetTimeouts(SOCKET s) {
    DWORD timeout = options_.readTimeoutMs;
    return setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
                      sizeof timeout) == 0 &&
           setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                      sizeof timeout) == 0;
}

bool Server::Start(std::string& error) {
    // An accepted socket takes its send and receive time-outs from the listening socket,
    // which saves four wineserver round trips per connection.
    timeoutsInherited_ = SetTimeouts(listener_);
    port_.Reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, options_.threads));
    grow_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!port_ || !grow_) {
        error = "cannot create a completion port (" + std::to_string(GetLastError()) + ")";
        return false;
    }
    const LONG least = static_cast<LONG>(options_.threads);
    const LONG most = static_cast<LONG>(options_.maxCalls) + kSpareThreads;
    mostWorkers_ = most > least ? most : least;
    for (unsigned i = 0; i < options_.threads; ++i) {
        if (!StartWorker()) {
            error = "cannot start the threads";
            return false;
        }
    }
    timer_.Reset(CreateThread(nullptr, 0, &Server::TimerMain, this, 0, nullptr));
    acceptor_.Reset(CreateThread(nullptr, 0, &Server::AcceptMain, this, 0, nullptr));
    if (!timer_ || !acceptor_) {
        error = "cannot start the threads";
        return false;
    }
    return true;
}

bool Server::Stop(DWORD waitMs) {
    InterlockedExchange(&stopping_, 1);
    ULONGLONG deadline = GetTickCount64() + waitMs;
    auto left = [&]() {
        ULONGLONG now = GetTickCount64();
        return now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    };
    bool all = true;
    if (acceptor_ && WaitForSingleObject(acceptor_.Get(), left() + 2 * kTickMs) != WAIT_OBJECT_0)
        all = false;
    // Waiting reads end now; running requests end their connection when they are done.
    for (;;) {
        {
            Lock guard(connsLock_);
            if (conns_.empty()) break;
            for (Connection* c : conns_) {
                Lock g(c->Guard());
                c->CancelRead();
            }
        }
        if (left() == 0) {
            all = false;
            break;
        }
        Sleep(20);
    }
    // The timer thread starts threads: it ends first, so that no thread comes after the count.
    if (timer_ && WaitForSingleObject(timer_.Get(), left() + 2 * kTickMs) != WAIT_OBJECT_0)
        all = false;
    for (LONG i = workers_; i > 0; --i)
        PostQueuedCompletionStatus(port_.Get(), 0, kQuitKey, nullptr);
    // Waited for outside the lock: a thread may still be retiring, which takes it. The
    // handles stay open meanwhile: only the timer thread, which has ended, closes them.
    std::vector<HANDLE> threads;
    {
        Lock guard(poolLock_);
        for (const std::vector<Worker>* list : {&threads_, &ended_})
            for (const Worker& w : *list) threads.push_back(w.thread.Get());
    }
    for (HANDLE t : threads)
        if (WaitForSingleObject(t, left()) != WAIT_OBJECT_0) all = false;
    if (all) {
        Lock guard(poolLock_);
        threads_.clear();
        ended_.clear();
    }
    if (all) {
        acceptor_.Reset();
        timer_.Reset();
    }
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

DWORD WINAPI Server::TimerMain(void* self) {
    static_cast<Server*>(self)->TimerLoop();
    return 0;
}

size_t Server::OpenConnections() {
    Lock guard(connsLock_);
    return conns_.size();
}

void Server::AcceptLoop() {
    while (!stopping_) {
        // Only the listener is waited for here: a time-out lets the loop see a stop.
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(listener_, &fds);
        timeval tv{0, static_cast<long>(kTickMs * 1000)};
        if (select(0, &fds, nullptr, nullptr, &tv) <= 0) continue;
        SOCKET s = accept(listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) {
            Sleep(10);  // out of sockets, say: let some close before the next try
            continue;
        }
        BOOL on = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        if (!timeoutsInherited_) SetTimeouts(s);
        if (OpenConnections() >= options_.maxConnections) {
            std::string r = StatusResponse(503);
            send(s, r.data(), static_cast<int>(r.size()), 0);
            LogRequest("", "", 503, r.size(), 0);
            closesocket(s);
            continue;
        }
        Adopt(s);
    }
}

void Server::Adopt(SOCKET s) {
    if (!CreateIoCompletionPort(reinterpret_cast<HANDLE>(s), port_.Get(), 0, 0)) {
        closesocket(s);
        return;
    }
    auto* c = new (std::nothrow) Connection(s);
    if (!c) {
        closesocket(s);
        return;
    }
    {
        Lock guard(connsLock_);
        conns_.insert(c);
    }
    c->phase = Phase::Idle;
    c->deadline = GetTickCount64() + options_.idleTimeoutMs;
    Read(c);
}

void Server::WorkerLoop() {
    Handle soon(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    t_soonEvent = soon.Get();
    for (;;) {
        DWORD n = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* ov = nullptr;
        BOOL ok = GetQueuedCompletionStatus(port_.Get(), &n, &key, &ov, kIdleMs);
        if (!ov) {
            if (!ok && GetLastError() == WAIT_TIMEOUT) {
                if (Retire()) return;
                continue;
            }
            if (key == kQuitKey || !ok) break;
            continue;
        }
        Completed(Connection::FromOverlapped(ov), ok != FALSE, n);
    }
    InterlockedDecrement(&workers_);
}

bool Server::StartWorker() {
    Lock guard(poolLock_);
    InterlockedIncrement(&workers_);
    DWORD id = 0;
    // The new thread's record is in before it can look for it: it takes poolLock_ to retire.
    Handle thread(CreateThread(nullptr, kStackBytes, &Server::WorkerMain, this,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, &id));
    if (!thread) {
        InterlockedDecrement(&workers_);
        return false;
    }
    threads_.push_back(Worker{id, std::move(thread)});
    return true;
}

void Server::Grow() {
    while (!stopping_ && workers_ < mostWorkers_ && workers_ - inExtension_ < kSpareThreads)
        if (!StartWorker()) return;
}

bool Server::Retire() {
    const LONG least = static_cast<LONG>(options_.threads);
    for (LONG n = workers_; n > least;) {
        const LONG was = InterlockedCompareExchange(&workers_, n - 1, n);
        if (was != n) {
            n = was;
            continue;
        }
        Lock guard(poolLock_);
        const DWORD self = GetCurrentThreadId();
        for (size_t i = 0; i < threads_.size(); ++i) {
            if (threads_[i].id != self) continue;
            ended_.push_back(std::move(threads_[i]));
            threads_.erase(threads_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        return true;
    }
    return false;
}

void Server::ReapEnded() {
    Lock guard(poolLock_);
    for (size_t i = ended_.size(); i-- > 0;)
        if (WaitForSingleObject(ended_[i].thread.Get(), 0) == WAIT_OBJECT_0)
            ended_.erase(ended_.begin() + static_cast<std::ptrdiff_t>(i));
}

// Looks at the deadlines every tick, and grows the pool when told.
void Server::TimerLoop() {
    ULONGLONG lastLook = GetTickCount64();
    while (!stopping_) {
        WaitForSingleObject(grow_.Get(), kTickMs);
        Grow();
        const ULONGLONG now = GetTickCount64();
        if (now - lastLook < kTickMs) continue;
        lastLook = now;
        ReapEnded();
        Lock guard(connsLock_);
        for (Connection* c : conns_) {
            Lock g(c->Guard());
            if (c->readPending && now >= c->deadline) c->CancelRead();
        }
    }
}

void Server::Completed(Connection* c, bool ok, DWORD n) {
    bool cancelled;
    {
        Lock guard(c->Guard());
        c->readPending = false;
        cancelled = c->cancelled;
        c->cancelled = false;
    }
    if (stopping_) {
        Close(c);
        return;
    }
    if (!ok) {
        if (cancelled)
            Expire(c);
        else
            Close(c);
        return;
    }
    if (n == 0) {  // the client closed its side
        Close(c);
        return;
    }
    c->Received(n);
    Advance(c);
}

// A client that just got its answer usually sends its next request at once. The thread
// that answered waits a moment for it, and only while at least half of the threads are
// free; a client that stays silent goes back to the completion port. Under this platform
// that saves a third of the system calls of a kept-alive request and a thread switch.
bool Server::ReadSoon(Connection* c) {
    HANDLE event = t_soonEvent;
    if (!event) return false;
    if (InterlockedIncrement(&waitingSoon_) > static_cast<LONG>(options_.threads / 2)) {
        InterlockedDecrement(&waitingSoon_);
        return false;
    }
    ReadResult r = c->ReadSoon(event, kSoonMs);
    InterlockedDecrement(&waitingSoon_);
    return r == ReadResult::Data;
}

void Server::Read(Connection* c) {
    if (!c->PostRead()) Close(c);
}

void Server::Expire(Connection* c) {
    switch (c->phase) {
        case Phase::Head:
            Reject(c, 408, nullptr);
            break;
        case Phase::Body:
            Reject(c, 408, &c->head);
            break;
        case Phase::Discard:
            Linger(c);
            break;
        default:  // idle, or done lingering: let go without an answer
            Close(c);
            break;
    }
}

void Server::Advance(Connection* c) {
    bool justServed = false;
    for (;;) {
        if (stopping_) {
            Close(c);
            return;
        }
        const ULONGLONG now = GetTickCount64();
        bool again = false;
        switch (c->phase) {
            case Phase::Lingering:
                again = TakeLingering(c, now);
                break;
            case Phase::Discard:
                again = TakeDiscarded(c, now);
                break;
            case Phase::Idle:
            case Phase::Head:
                if (c->phase == Phase::Idle && c->Input().empty() && justServed && ReadSoon(c)) {
                    justServed = false;
                    again = true;
                    break;
                }
                justServed = false;
                again = TakeHead(c, now);
                break;
            case Phase::Body:
                again = TakeBody(c, now);
                justServed = again;
                break;
            case Phase::Serving:
                return;  // not reached: Serve leaves this phase before it returns
        }
        if (!again) return;
    }
}

void Server::ReadOrExpire(Connection* c, ULONGLONG now) {
    if (now >= c->deadline)
        Expire(c);
    else
        Read(c);
}

bool Server::TakeLingering(Connection* c, ULONGLONG now) {
    std::string& in = c->Input();
    c->lingered += in.size();
    in.clear();
    if (c->lingered >= kLingerBytes || now >= c->deadline)
        Close(c);
    else
        Read(c);
    return false;
}

bool Server::TakeDiscarded(Connection* c, ULONGLONG now) {
    std::string& in = c->Input();
    size_t take = in.size() < c->unread ? in.size() : static_cast<size_t>(c->unread);
    in.erase(0, take);
    c->unread -= take;
    if (c->unread > 0) {
        ReadOrExpire(c, now);
        return false;
    }
    c->phase = Phase::Idle;
    c->deadline = now + options_.idleTimeoutMs;
    return true;
}

bool Server::TakeHead(Connection* c, ULONGLONG now) {
    std::string& in = c->Input();
    DropLeadingNewlines(in);
    size_t headLen = 0;
    size_t headEnd = FindHeadEnd(in, kMaxHeadBytes, headLen);
    if (headEnd != std::string::npos) return StartRequest(c, now, headLen, headEnd);
    if (in.size() >= kMaxHeadBytes) {
        Reject(c, 431, nullptr);
        return false;
    }
    // The wait for a request's first byte is the idle time, the rest of its head must come
    // within the read time.
    if (!in.empty() && c->phase == Phase::Idle) {
        c->phase = Phase::Head;
        c->started = now;
        c->deadline = now + options_.readTimeoutMs;
    }
    ReadOrExpire(c, now);
    return false;
}

bool Server::StartRequest(Connection* c, ULONGLONG now, size_t headLen, size_t headEnd) {
    std::string& in = c->Input();
    if (c->phase == Phase::Idle) c->started = now;
    c->head = RequestHead();
    int status = ParseRequestHead(std::string_view(in).substr(0, headLen), c->head);
    in.erase(0, headEnd);
    if (status != 0) {
        Reject(c, status, &c->head);
        return false;
    }
    if (c->head.contentLength > options_.maxBody) {
        Reject(c, 413, &c->head);
        return false;
    }
    if (c->head.chunked) {
        c->chunked.Reset(options_.maxBody);
        c->decoded.clear();
    }
    const bool bodyToCome = c->head.chunked ? in.empty() : in.size() < c->head.contentLength;
    if (c->head.expectContinue && bodyToCome) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!c->Send(kContinue, sizeof kContinue - 1)) {
            Close(c);
            return false;
        }
    }
    c->phase = Phase::Body;
    c->deadline = now + options_.readTimeoutMs;
    return true;
}

bool Server::TakeBody(Connection* c, ULONGLONG now) {
    if (c->head.chunked) return TakeChunkedBody(c, now);
    if (c->Input().size() < PreloadLength(c->head)) {
        ReadOrExpire(c, now);
        return false;
    }
    return Serve(c);
}

// The decoded body goes to the control block once it is whole or its first part is there; a
// whole one is handed on as if its length had come with the head.
bool Server::TakeChunkedBody(Connection* c, ULONGLONG now) {
    std::string& in = c->Input();
    std::string& out = c->decoded;
    const size_t had = out.size();
    const size_t room = kPreloadBytes - had;
    out.resize(had + (in.size() < room ? in.size() : room));
    size_t produced = 0;
    in.erase(0, c->chunked.Take(in.data(), in.size(), &out[had], room, produced));
    out.resize(had + produced);
    switch (c->chunked.Status()) {
        case ChunkedBody::State::Malformed:
            Reject(c, 400, &c->head);
            return false;
        case ChunkedBody::State::TooLarge:
            Reject(c, 413, &c->head);
            return false;
        case ChunkedBody::State::Done:
            c->head.contentLength = out.size();
            return Serve(c);
        case ChunkedBody::State::More:
            break;
    }
    if (out.size() == kPreloadBytes) return Serve(c);
    ReadOrExpire(c, now);
    return false;
}

bool Server::Serve(Connection* c) {
    const RequestHead& head = c->head;
    // The host's own answer, before the bound on calls: it costs no call.
    if (IsHealthCheck(head)) {
        c->phase = Phase::Serving;
        const std::string r = HealthResponse(head);
        const bool sent = c->Send(r.data(), r.size());
        const ULONGLONG now = GetTickCount64();
        LogRequest(head.method, head.rawPath, 200, sent ? r.size() : 0, now - c->started);
        if (!sent || !head.keepAlive || stopping_ || head.contentLength != 0 || head.chunked) {
            Close(c);
            return false;
        }
        c->phase = Phase::Idle;
        c->deadline = now + options_.idleTimeoutMs;
        return true;
    }

    // Past the bound a request is told to come back rather than queued behind hung calls.
    const LONG busy = InterlockedIncrement(&inExtension_);
    if (busy > static_cast<LONG>(options_.maxCalls)) {
        InterlockedDecrement(&inExtension_);
        Reject(c, 503, &head);
        return false;
    }
    if (workers_ - busy < kSpareThreads) SetEvent(grow_.Get());
    std::string preload;
    if (head.chunked) {
        preload = std::move(c->decoded);
        c->decoded.clear();
    } else {
        std::string& in = c->Input();
        const size_t preloadLen = PreloadLength(head);
        preload = in.substr(0, preloadLen);
        in.erase(0, preloadLen);
    }
    c->phase = Phase::Serving;
    // A chunked body that did not come whole is read on through ReadClient.
    ChunkedBody* rest = head.chunked && !c->chunked.Finished() ? &c->chunked : nullptr;
    RequestContext ctx(*c, head, options_, std::move(preload), rest);
    DWORD result;
    {
        ServingScope scope(head.method, head.rawPath);
        result = ctx.WaitDone(extension_.Call(ctx.Ecb()));
    }
    InterlockedDecrement(&inExtension_);
    ctx.Finish();
    const ULONGLONG now = GetTickCount64();

    if (result == HSE_STATUS_ERROR && !ctx.AnythingSent()) {
        const int status = ctx.BodyRefusal() ? ctx.BodyRefusal() : 500;
        ctx.SendStatus(status);
        LogRequest(head.method, head.rawPath, status, ctx.BytesSent(), now - c->started);
        Linger(c);
        return false;
    }
    const bool keep = ctx.Reusable(result) && !stopping_;
    LogRequest(head.method, head.rawPath, ctx.StatusForLog(), ctx.BytesSent(), now - c->started);
    if (!keep) {
        if (ctx.BodyLeft())
            Linger(c);
        else
            Close(c);
        return false;
    }
    // What the extension left of the body is read past before the next request.
    c->unread = ctx.Unread();
    c->phase = c->unread ? Phase::Discard : Phase::Idle;
    c->deadline = now + (c->unread ? options_.readTimeoutMs : options_.idleTimeoutMs);
    return true;
}

void Server::Reject(Connection* c, int status, const RequestHead* head) {
    const bool isHead = head && head->method == "HEAD";
    std::string r = StatusResponse(status, !isHead);
    bool sent = c->Send(r.data(), r.size());
    LogRequest(head ? head->method : std::string(), head ? head->rawPath : std::string(), status,
               sent ? r.size() : 0, GetTickCount64() - c->started);
    Linger(c);
}

// Ends our side and reads what the peer still sends for a short while, so that an unread
// request body does not turn our last answer into a reset.
void Server::Linger(Connection* c) {
    shutdown(c->Socket(), SD_SEND);
    c->phase = Phase::Lingering;
    c->deadline = GetTickCount64() + kLingerMs;
    c->lingered = 0;
    c->Input().clear();
    Read(c);
}

void Server::Close(Connection* c) {
    {
        Lock guard(connsLock_);
        conns_.erase(c);
    }
    delete c;
}

}  // namespace quenby::host
