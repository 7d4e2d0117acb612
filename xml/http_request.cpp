// HTTP/1.1 over Winsock for the surrogate's exchanges.
#include "http_request.h"

#include "errors.h"
#include "system_owners.h"
#include "text.h"
#include "tls_channel.h"
#include "trace.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>

namespace quenby::xml {
namespace {

constexpr DWORD kConnectTimeoutMs = 10000;

// The time an exchange has left; INFINITE when it has no limit.
class Deadline {
  public:
    explicit Deadline(DWORD limitMs) : start_(GetTickCount()), limit_(limitMs) {}
    DWORD Remaining() const {
        if (limit_ == INFINITE) return INFINITE;
        const DWORD spent = GetTickCount() - start_;
        return spent >= limit_ ? 0 : limit_ - spent;
    }

  private:
    DWORD start_;
    DWORD limit_;
};

HRESULT LastSocketError() { return HResultFromWin32(WSAGetLastError()); }

// Winsock for the life of the process; never cleaned up, as sockets may live in the pool
// until the process ends.
HRESULT EnsureWinsock() {
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return started == 0 ? S_OK : HResultFromWin32(started);
}

// One connection and its reads. Reads are overlapped, so that one wait sees the bytes (and,
// when asked, another event) and a kept connection's liveness check is the start of its
// read; a read still running when an exchange ends is cancelled and waited for before its
// buffer goes.
class Connection {
  public:
    explicit Connection(SOCKET s) : s_(s), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        Abandon();
        closesocket(s_);
    }
    SOCKET Get() const { return s_; }
    bool Usable() const { return static_cast<bool>(done_); }
    bool Reading() const { return pending_; }
    // The session over this connection, null for plain HTTP.
    TlsChannel* Tls() const { return tls_.get(); }
    void SetTls(std::unique_ptr<TlsChannel> tls) { tls_ = std::move(tls); }

    // S_OK: the read ended at once with `got` bytes (0 at the end of the stream); S_FALSE:
    // it runs on; a failure is the socket's error.
    HRESULT StartRead(DWORD& got) {
        ov_ = WSAOVERLAPPED{};
        ov_.hEvent = done_.Get();
        WSABUF b{sizeof(buf_), buf_};
        DWORD flags = 0;
        got = 0;
        if (WSARecv(s_, &b, 1, &got, &flags, &ov_, nullptr) == 0) return S_OK;
        const int e = WSAGetLastError();
        if (e != WSA_IO_PENDING) return HResultFromWin32(e);
        pending_ = true;
        return S_FALSE;
    }

    // Waits for the running read until the deadline.
    HRESULT FinishRead(const Deadline& deadline, DWORD& got) {
        for (;;) {
            const DWORD r = WaitForSingleObject(done_.Get(), deadline.Remaining());
            if (r == WAIT_TIMEOUT) {
                Abandon();
                return kTimedOut;
            }
            if (r != WAIT_OBJECT_0) return HResultFromWin32(GetLastError());
            DWORD flags = 0;
            if (WSAGetOverlappedResult(s_, &ov_, &got, FALSE, &flags)) {
                pending_ = false;
                return S_OK;
            }
            const int e = WSAGetLastError();
            if (e == WSA_IO_INCOMPLETE) continue;
            pending_ = false;
            return HResultFromWin32(e);
        }
    }
    const char* Bytes() const { return buf_; }

  private:
    void Abandon() {
        if (!pending_) return;
        CancelIoEx(reinterpret_cast<HANDLE>(s_), &ov_);
        DWORD got = 0, flags = 0;
        WSAGetOverlappedResult(s_, &ov_, &got, TRUE, &flags);
        pending_ = false;
    }
    SOCKET s_;
    Handle done_;
    WSAOVERLAPPED ov_{};
    bool pending_ = false;
    std::unique_ptr<TlsChannel> tls_;
    char buf_[16384];
};

using ConnectionPtr = std::unique_ptr<Connection>;

// Idle kept-alive connections, by endpoint. Each is looked at by its taker, outside the lock.
class ConnectionPool {
  public:
    ConnectionPtr Take(const std::string& key) {
        Lock lock(cs_);
        auto it = idle_.find(key);
        if (it == idle_.end() || it->second.empty()) return nullptr;
        ConnectionPtr c = std::move(it->second.back());
        it->second.pop_back();
        return c;
    }
    void Give(const std::string& key, ConnectionPtr c) {
        Lock lock(cs_);
        idle_[key].push_back(std::move(c));
    }
    void CloseAll() {
        std::map<std::string, std::vector<ConnectionPtr>> idle;
        {
            Lock lock(cs_);
            idle.swap(idle_);
        }
    }

  private:
    CriticalSection cs_;
    std::map<std::string, std::vector<ConnectionPtr>> idle_;
};

ConnectionPool& Pool() {
    static ConnectionPool* pool = new ConnectionPool;  // outlives every static user
    return *pool;
}

// A kept connection the server closed, or one with bytes nobody asked for, is not reused; a
// quiet one keeps the read that found it so, for the response.
ConnectionPtr TakeQuiet(const std::string& key) {
    while (ConnectionPtr c = Pool().Take(key)) {
        DWORD got = 0;
        if (c->StartRead(got) == S_FALSE) return c;
    }
    return nullptr;
}

class Socket {
  public:
    explicit Socket(SOCKET s = INVALID_SOCKET) : s_(s) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket& operator=(Socket&& o) noexcept {
        if (this != &o) {
            Close();
            s_ = o.Release();
        }
        return *this;
    }
    ~Socket() { Close(); }
    SOCKET Get() const { return s_; }
    SOCKET Release() { return std::exchange(s_, INVALID_SOCKET); }
    void Close() {
        if (s_ != INVALID_SOCKET) closesocket(std::exchange(s_, INVALID_SOCKET));
    }

  private:
    SOCKET s_;
};

enum class Await { Write, Connect };

// Waits until the socket is ready, at most `ms`; `timedOut` when that passed. A failed
// connect shows in the exception set.
HRESULT WaitSocket(SOCKET s, Await what, DWORD ms, HRESULT timedOut = kTimedOut) {
    if (ms == 0) return timedOut;
    fd_set set, ex;
    FD_ZERO(&set);
    FD_ZERO(&ex);
    FD_SET(s, &set);
    FD_SET(s, &ex);
    timeval limit{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
    int ready = select(0, nullptr, &set, what == Await::Connect ? &ex : nullptr,
                       ms == INFINITE ? nullptr : &limit);
    if (ready == 0) return timedOut;
    if (ready < 0) return LastSocketError();
    return S_OK;
}

// Sockets stay non-blocking: every wait on them is bounded by the exchange's deadline.
HRESULT ConnectTo(const Url& url, const Deadline& deadline, Socket& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(url.port);
    int r = getaddrinfo(url.host.c_str(), port.c_str(), &hints, &found);
    if (r != 0 || !found) return HResultFromWin32(r ? r : WSAHOST_NOT_FOUND);
    HRESULT hr = HResultFromWin32(WSAECONNREFUSED);
    for (addrinfo* a = found; a; a = a->ai_next) {
        Socket s(socket(a->ai_family, a->ai_socktype, a->ai_protocol));
        if (s.Get() == INVALID_SOCKET) {
            hr = LastSocketError();
            continue;
        }
        u_long nonBlocking = 1;
        ioctlsocket(s.Get(), FIONBIO, &nonBlocking);
        if (connect(s.Get(), a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 &&
            WSAGetLastError() != WSAEWOULDBLOCK) {
            hr = LastSocketError();
            continue;
        }
        const DWORD left = deadline.Remaining();
        const bool callLimits = left < kConnectTimeoutMs;
        hr = WaitSocket(s.Get(), Await::Connect, callLimits ? left : kConnectTimeoutMs,
                        callLimits ? kTimedOut : HResultFromWin32(WSAETIMEDOUT));
        if (FAILED(hr)) {
            if (hr == kTimedOut) break;
            continue;
        }
        int err = 0;
        int len = sizeof(err);
        getsockopt(s.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
        if (err != 0) {
            hr = HResultFromWin32(err);
            continue;
        }
        BOOL noDelay = TRUE;
        setsockopt(s.Get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                   sizeof(noDelay));
        out = std::move(s);
        hr = S_OK;
        break;
    }
    freeaddrinfo(found);
    return hr;
}

// `done` counts the bytes that left, so that a caller knows whether any of the request did.
HRESULT SendAll(SOCKET s, const std::string& data, const Deadline& deadline, size_t& done) {
    done = 0;
    while (done < data.size()) {
        int n = send(s, data.data() + done, static_cast<int>(data.size() - done), 0);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) return LastSocketError();
            HRESULT hr = WaitSocket(s, Await::Write, deadline.Remaining());
            if (FAILED(hr)) return hr;
            continue;
        }
        done += static_cast<size_t>(n);
    }
    return S_OK;
}

// Reads a response off one connection, with what was read but not yet used kept in `buf`.
class ResponseReader {
  public:
    ResponseReader(Connection& c, const Deadline& deadline) : c_(c), deadline_(deadline) {}

    // More bytes into the buffer; false at the end of the stream. Throws on a socket error
    // and when the deadline passes.
    bool Fill() {
        for (;;) {
            DWORD got = 0;
            HRESULT hr = c_.Reading() ? S_FALSE : c_.StartRead(got);
            if (hr == S_FALSE) hr = c_.FinishRead(deadline_, got);
            Check(hr);
            if (got == 0) return false;
            TlsChannel* tls = c_.Tls();
            if (!tls) {
                buf_.append(c_.Bytes(), got);
                return true;
            }
            // A record may come in pieces: only its whole brings bytes.
            const size_t before = buf_.size();
            bool closed = false;
            Check(tls->Unseal(c_.Bytes(), got, buf_, closed));
            if (buf_.size() > before) return true;
            if (closed) return false;
        }
    }
    // One line without its CRLF (a bare LF is taken as well).
    std::string Line() {
        for (;;) {
            size_t nl = buf_.find('\n', pos_);
            if (nl != std::string::npos) {
                size_t end = (nl > pos_ && buf_[nl - 1] == '\r') ? nl - 1 : nl;
                std::string line = buf_.substr(pos_, end - pos_);
                pos_ = nl + 1;
                return line;
            }
            Compact();
            if (!Fill()) throw HResultError(kBadResponse);
        }
    }
    void Take(size_t n, std::string& out) {
        while (buf_.size() - pos_ < n) {
            Compact();
            if (!Fill()) throw HResultError(kBadResponse);
        }
        out.append(buf_, pos_, n);
        pos_ += n;
    }
    void TakeToEnd(std::string& out) {
        out.append(buf_, pos_, std::string::npos);
        buf_.clear();
        pos_ = 0;
        while (Fill()) {
            out += buf_;
            buf_.clear();
        }
    }
    bool Drained() const { return pos_ == buf_.size(); }

  private:
    void Compact() {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    Connection& c_;
    const Deadline& deadline_;
    std::string buf_;
    size_t pos_ = 0;
};

struct Response {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool keepAlive = false;
};

const std::string& HeaderOf(const std::vector<std::pair<std::string, std::string>>& headers,
                            const std::string& name) {
    static const std::string none;
    for (const auto& h : headers)
        if (EqualsNoCase(h.first, name)) return h.second;
    return none;
}

bool ParseStatusLine(const std::string& line, Response& r, bool& http10) {
    if (line.compare(0, 5, "HTTP/") != 0) return false;
    size_t sp = line.find(' ');
    if (sp == std::string::npos) return false;
    http10 = line.compare(5, 3, "1.0") == 0;
    const char* p = line.c_str() + sp + 1;
    char* end = nullptr;
    long code = std::strtol(p, &end, 10);
    if (end == p || code < 100 || code > 999) return false;
    r.status = code;
    return true;
}

long ParseChunkSize(const std::string& line) {
    const char* p = line.c_str();
    char* end = nullptr;
    unsigned long n = std::strtoul(p, &end, 16);
    if (end == p || n > 0x7FFFFFFF) throw HResultError(kBadResponse);
    return static_cast<long>(n);
}

void ReadResponse(ResponseReader& in, Response& r) {
    bool http10 = false;
    for (;;) {
        r = Response();
        std::string line = in.Line();
        if (!ParseStatusLine(line, r, http10)) throw HResultError(kBadResponse);
        for (;;) {
            line = in.Line();
            if (line.empty()) break;
            size_t colon = line.find(':');
            if (colon == std::string::npos) throw HResultError(kBadResponse);
            r.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
        if (r.status >= 200) break;  // interim answers (100 Continue) are skipped
    }
    const std::string connection = Lower(HeaderOf(r.headers, "Connection"));
    r.keepAlive = http10 ? connection.find("keep-alive") != std::string::npos
                         : connection.find("close") == std::string::npos;
    const std::string encoding = Lower(HeaderOf(r.headers, "Transfer-Encoding"));
    const std::string length = HeaderOf(r.headers, "Content-Length");
    if (r.status == 204 || r.status == 304) return;
    if (encoding.find("chunked") != std::string::npos) {
        for (;;) {
            long n = ParseChunkSize(in.Line());
            if (n == 0) break;
            in.Take(static_cast<size_t>(n), r.body);
            if (!in.Line().empty()) throw HResultError(kBadResponse);
        }
        while (!in.Line().empty()) {
        }  // trailers
    } else if (!length.empty()) {
        char* end = nullptr;
        unsigned long n = std::strtoul(length.c_str(), &end, 10);
        if (end == length.c_str()) throw HResultError(kBadResponse);
        in.Take(n, r.body);
    } else {
        in.TakeToEnd(r.body);
        r.keepAlive = false;
    }
    if (!in.Drained()) r.keepAlive = false;  // bytes nobody asked for: do not reuse
}

std::string PoolKey(const Url& url) {
    return (url.secure ? "https://" : "http://") + Lower(url.host) + ":" + std::to_string(url.port);
}

unsigned short DefaultPort(bool secure) { return secure ? 443 : 80; }

// The TLS handshake on a new connection, bounded by the exchange's deadline, and the
// server's certificate checked before any of the request leaves; `why` tells what was wrong
// with a certificate that was refused.
HRESULT Secure(Connection& c, const Url& url, const Deadline& deadline, std::string& why) {
    auto tls = std::make_unique<TlsChannel>();
    std::string out;
    HRESULT step = tls->Begin(url.host, out);
    while (SUCCEEDED(step)) {
        if (!out.empty()) {
            size_t written = 0;
            const HRESULT hr = SendAll(c.Get(), out, deadline, written);
            if (FAILED(hr)) return hr;
            out.clear();
        }
        if (step == S_OK) break;
        DWORD got = 0;
        HRESULT hr = c.StartRead(got);
        if (hr == S_FALSE) hr = c.FinishRead(deadline, got);
        if (FAILED(hr)) return hr;
        if (got == 0) return kBadResponse;  // the server left in the middle
        step = tls->Continue(c.Bytes(), got, out);
    }
    if (FAILED(step)) return step;
    const HRESULT hr = tls->CheckServer(url.host, why);
    if (FAILED(hr)) return hr;
    c.SetTls(std::move(tls));
    return S_OK;
}

}  // namespace

HRESULT ParseUrl(const std::string& s, Url& out) {
    size_t sep = s.find("://");
    if (sep == std::string::npos) return kInvalidUrl;
    const std::string scheme = Lower(s.substr(0, sep));
    if (scheme != "http" && scheme != "https") return kUnknownScheme;
    size_t hostStart = sep + 3;
    size_t pathStart = s.find_first_of("/?#", hostStart);
    std::string authority = s.substr(
        hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    if (authority.find('@') != std::string::npos) return kInvalidUrl;  // no credentials in URLs
    Url u;
    u.secure = scheme == "https";
    u.port = DefaultPort(u.secure);
    size_t colon = authority.rfind(':');
    if (colon != std::string::npos) {
        std::string port = authority.substr(colon + 1);
        authority.resize(colon);
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos)
            return kInvalidUrl;
        unsigned long p = std::strtoul(port.c_str(), nullptr, 10);
        if (p == 0 || p > 65535) return kInvalidUrl;
        u.port = static_cast<unsigned short>(p);
    }
    if (authority.empty()) return kInvalidUrl;
    u.host = authority;
    u.path = pathStart == std::string::npos ? "/" : s.substr(pathStart);
    if (u.path[0] != '/') u.path.insert(0, "/");
    size_t hash = u.path.find('#');
    if (hash != std::string::npos) u.path.resize(hash);
    if (u.path.find_first_of(" \r\n") != std::string::npos) return kInvalidUrl;
    out = std::move(u);
    return S_OK;
}

HRESULT HttpRequest::Open(const std::string& method, const std::string& url, bool async) {
    opened_ = false;
    if (async) return E_INVALIDARG;
    if (method.empty() || method.find_first_of(" \r\n") != std::string::npos) return E_INVALIDARG;
    Url parsed;
    HRESULT hr = ParseUrl(url, parsed);
    if (FAILED(hr)) return hr;
    method_ = method;
    url_ = std::move(parsed);
    headers_.clear();
    status_ = 0;
    responseHeaders_.clear();
    responseBody_.clear();
    opened_ = true;
    return S_OK;
}

HRESULT HttpRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    if (!opened_) return E_UNEXPECTED;
    if (name.empty() || name.find_first_of(" :\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
        return E_INVALIDARG;
    if (EqualsNoCase(name, "host") || EqualsNoCase(name, "content-length") ||
        EqualsNoCase(name, method_))
        return S_OK;
    headers_.emplace_back(name, value);
    return S_OK;
}

HRESULT HttpRequest::SendBytes(const std::string& body) {
    if (!opened_) return E_UNEXPECTED;
    return Guarded([&]() -> HRESULT {
        Check(EnsureWinsock());
        std::string request;
        request.reserve(256 + body.size());
        request += method_;
        request += ' ';
        request += url_.path;
        request += " HTTP/1.1\r\nHost: ";
        request += url_.host;
        if (url_.port != DefaultPort(url_.secure)) request += ":" + std::to_string(url_.port);
        request += "\r\n";
        for (const auto& h : headers_) {
            request += h.first;
            request += ": ";
            request += h.second;
            request += "\r\n";
        }
        request += "Content-Length: ";
        request += std::to_string(body.size());
        request += "\r\n\r\n";
        request += body;

        const Deadline deadline(timeoutMs_);
        const std::string key = PoolKey(url_);
        problem_.clear();
        std::string sealed;
        for (;;) {
            ConnectionPtr c = TakeQuiet(key);
            const bool reused = static_cast<bool>(c);
            QUENBY_TRACE_KEPT("Callward connection", reused);
            if (!reused) {
                Socket s;
                Check(ConnectTo(url_, deadline, s));
                c.reset(new Connection(s.Get()));
                s.Release();
                if (!c->Usable()) throw HResultError(HResultFromWin32(GetLastError()));
                if (url_.secure) Check(Secure(*c, url_, deadline, problem_));
            }
            const std::string* bytes = &request;
            if (TlsChannel* tls = c->Tls()) {
                sealed.clear();
                Check(tls->Seal(request, sealed));
                bytes = &sealed;
            }
            size_t written = 0;
            HRESULT hr = SendAll(c->Get(), *bytes, deadline, written);
            // A kept connection that the server reset took none of the request: another
            // connection may carry it. Once any byte left, the server may be running the
            // call, so it is never sent again.
            if (FAILED(hr) && reused && written == 0 && hr != kTimedOut) continue;
            Check(hr);
            // Never sent again from here on.
            std::string().swap(request);
            std::string().swap(sealed);
            if (whileAnswering_) whileAnswering_();
            ResponseReader in(*c, deadline);
            Response r;
            ReadResponse(in, r);
            if (r.keepAlive) Pool().Give(key, std::move(c));
            status_ = r.status;
            responseHeaders_ = std::move(r.headers);
            responseBody_ = std::move(r.body);
            return S_OK;
        }
    });
}

void CloseIdleConnections() { Pool().CloseAll(); }

std::string HttpRequest::ResponseHeader(const std::string& name) const {
    return HeaderOf(responseHeaders_, name);
}

}  // namespace quenby::xml
