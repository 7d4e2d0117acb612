#include "request_context.h"

#include "http_status.h"
#include "system_owners.h"

#include <cctype>
#include <cstring>

namespace quenby::host {

namespace {
constexpr DWORD kMagic = 0x51484354;  // marks a live context behind a ConnID

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string VariableName(const std::string& header) {
    std::string v = Upper(header);
    for (char& c : v)
        if (c == '-') c = '_';
    return v;
}

// Reads "Content-Length" and "Connection: close" out of the extension's own header text.
void ScanHeaders(std::string_view text, bool& lengthKnown, unsigned long long& length,
                 bool& closes) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
            value.remove_suffix(1);
        const size_t b = value.find_first_not_of(" \t");
        value = b == std::string_view::npos ? std::string_view() : value.substr(b);
        if (EqualsNoCase(name, "Content-Length")) {
            unsigned long long n = 0;
            // Eighteen digits stay below 2^64, so an accepted value cannot have wrapped. A longer
            // or non-numeric one is passed over and leaves the length as it was.
            bool ok = !value.empty() && value.size() <= 18;
            for (char c : value) {
                if (c < '0' || c > '9') ok = false;
                n = n * 10 + static_cast<unsigned long long>(c - '0');
            }
            if (ok) {
                lengthKnown = true;
                length = n;
            }
        } else if (EqualsNoCase(name, "Connection") && EqualsNoCase(value, "close")) {
            closes = true;
        }
    }
}
}  // namespace

RequestContext::RequestContext(Connection& conn, const RequestHead& head, const Options& options,
                               std::string preload, ChunkedBody* chunked)
    : magic_(kMagic),
      conn_(conn),
      head_(head),
      method_(head.method),
      query_(head.query),
      pathInfo_(head.path),
      contentType_(HeaderValue(head, "Content-Type")),
      preload_(std::move(preload)),
      unread_(chunked ? 0 : head.contentLength - preload_.size()),
      chunked_(chunked),
      isHead_(head.method == "HEAD") {
    pathTranslated_ = options.root + head.path;
    for (char& c : pathTranslated_)
        if (c == '/') c = '\\';
    ecb_.cbSize = sizeof(ecb_);
    ecb_.dwVersion = HSE_VERSION;
    ecb_.ConnID = this;
    ecb_.dwHttpStatusCode = 200;
    ecb_.lpszMethod = &method_[0];
    ecb_.lpszQueryString = &query_[0];
    ecb_.lpszPathInfo = &pathInfo_[0];
    ecb_.lpszPathTranslated = &pathTranslated_[0];
    ecb_.lpszContentType = &contentType_[0];
    // All ones: read until ReadClient gives nothing.
    ecb_.cbTotalBytes = chunked || head.contentLength > 0xFFFFFFFFull
                            ? 0xFFFFFFFFu
                            : static_cast<DWORD>(head.contentLength);
    ecb_.cbAvailable = static_cast<DWORD>(preload_.size());
    // The string's own NUL after the data is a courtesy to extensions that read text.
    ecb_.lpbData = reinterpret_cast<LPBYTE>(&preload_[0]);
    ecb_.GetServerVariable = &RequestContext::GetServerVariable;
    ecb_.WriteClient = &RequestContext::WriteClient;
    ecb_.ReadClient = &RequestContext::ReadClient;
    ecb_.ServerSupportFunction = &RequestContext::ServerSupportFunction;
}

RequestContext::~RequestContext() { magic_ = 0; }

RequestContext* RequestContext::From(HCONN conn) {
    auto* c = static_cast<RequestContext*>(conn);
    if (!c || c->magic_ != kMagic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return c;
}

bool RequestContext::Variable(const std::string& rawName, std::string& v) const {
    const std::string name = Upper(rawName);
    if (name == "REQUEST_METHOD") {
        v = head_.method;
    } else if (name == "CONTENT_LENGTH") {
        if (chunked_) return false;  // not known before the body's end
        v = std::to_string(head_.contentLength);
    } else if (name == "CONTENT_TYPE") {
        v = contentType_;
    } else if (name == "QUERY_STRING") {
        v = head_.query;
    } else if (name == "PATH_INFO" || name == "URL") {
        v = head_.path;
    } else if (name == "PATH_TRANSLATED") {
        v = pathTranslated_;
    } else if (name == "SCRIPT_NAME") {
        v.clear();  // the extension answers every path: it sits at the root
    } else if (name == "SERVER_NAME") {
        v = head_.host.empty() ? conn_.LocalAddress() : head_.host;
    } else if (name == "SERVER_PORT") {
        v = conn_.LocalPort();
    } else if (name == "SERVER_PROTOCOL") {
        v = head_.protocol;
    } else if (name == "SERVER_SOFTWARE") {
        v = "ExtensionHost/1.0";
    } else if (name == "REMOTE_ADDR" || name == "REMOTE_HOST") {
        v = conn_.PeerAddress();
    } else if (name == "REMOTE_PORT") {
        v = conn_.PeerPort();
    } else if (name == "LOCAL_ADDR") {
        v = conn_.LocalAddress();
    } else if (name == "HTTPS") {
        v = "off";
    } else if (name == "ALL_HTTP") {
        v.clear();
        for (const auto& h : head_.headers)
            v += "HTTP_" + VariableName(h.first) + ":" + h.second + "\n";
    } else if (name == "ALL_RAW") {
        v.clear();
        for (const auto& h : head_.headers) v += h.first + ": " + h.second + "\r\n";
    } else if (name.compare(0, 5, "HTTP_") == 0 && name.size() > 5) {
        const std::string wanted = name.substr(5);
        bool found = false;
        v.clear();
        for (const auto& h : head_.headers) {
            if (VariableName(h.first) != wanted) continue;
            if (found) v += ", ";
            v += h.second;
            found = true;
        }
        return found;
    } else {
        return false;
    }
    return true;
}

BOOL WINAPI RequestContext::GetServerVariable(HCONN conn, LPSTR name, LPVOID buffer, LPDWORD size) {
    RequestContext* c = From(conn);
    if (!c) return FALSE;
    if (!name || !size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string value;
    if (!c->Variable(name, value)) {
        SetLastError(ERROR_INVALID_INDEX);
        return FALSE;
    }
    // The size counts the closing NUL, so "off" needs 4 bytes. When the buffer is null or too
    // short, the needed size goes back through size, and the extension can call again with one
    // that fits.
    DWORD needed = static_cast<DWORD>(value.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(buffer, value.c_str(), needed);
    *size = needed;
    return TRUE;
}

// Callers hold lock_. The first failed send sets ioFailed_, and later writes then fail at once
// without touching the connection.
BOOL RequestContext::Write(const char* header, DWORD headerLen, const char* body, DWORD bodyLen) {
    if (ioFailed_) {
        SetLastError(ERROR_NETNAME_DELETED);
        return FALSE;
    }
    if (headerLen == 0 && bodyLen == 0) return TRUE;
    if (!conn_.Send(header, headerLen, body, bodyLen)) {
        ioFailed_ = true;
        SetLastError(static_cast<DWORD>(WSAGetLastError()));
        return FALSE;
    }
    anySent_ = true;
    // bytesSent_ covers header and body, bodySent_ the body alone, because Reusable compares the
    // latter with the declared Content-Length.
    bytesSent_ += headerLen;
    bytesSent_ += bodyLen;
    bodySent_ += bodyLen;
    return TRUE;
}

BOOL RequestContext::FlushHeader() {
    if (pendingHeader_.empty()) return TRUE;
    // The header is taken out before the send, so a failed write does not leave it queued for a
    // second try.
    std::string h = std::move(pendingHeader_);
    pendingHeader_.clear();
    return Write(h.data(), static_cast<DWORD>(h.size()), nullptr, 0);
}

bool RequestContext::Finish() {
    Lock guard(lock_);
    return FlushHeader() != FALSE;
}

BOOL WINAPI RequestContext::WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD flags) {
    RequestContext* c = From(conn);
    if (!c) return FALSE;
    if (!bytes || (!buffer && *bytes != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Every write is synchronous here: there is no completion callback to report to.
    if (flags & HSE_IO_ASYNC) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    Lock guard(c->lock_);
    if (*bytes == 0) return TRUE;
    // A HEAD answer is the header alone; what the extension writes as the body stays here.
    if (c->isHead_ && c->headerSent_) return TRUE;
    if (c->pendingHeader_.empty())
        return c->Write(nullptr, 0, static_cast<const char*>(buffer), *bytes);
    // Header and first body bytes leave together: one write, one segment for small answers.
    const std::string header = std::move(c->pendingHeader_);
    c->pendingHeader_.clear();
    return c->Write(header.data(), static_cast<DWORD>(header.size()),
                    static_cast<const char*>(buffer), *bytes);
}

BOOL WINAPI RequestContext::ReadClient(HCONN conn, LPVOID buffer, LPDWORD size) {
    RequestContext* c = From(conn);
    if (!c) return FALSE;
    if (!size || (!buffer && *size != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (c->chunked_) return c->ReadChunked(static_cast<char*>(buffer), size);
    unsigned long long want = *size;
    if (want > c->unread_) want = c->unread_;
    *size = 0;
    if (want == 0) return TRUE;  // the whole body has been read
    size_t got = 0;
    ReadResult r = c->conn_.Read(static_cast<char*>(buffer), static_cast<size_t>(want), got);
    if (r == ReadResult::Closed) {
        c->unread_ = 0;
        c->ioFailed_ = true;
        return TRUE;  // as a closed connection reads: no more data
    }
    if (r != ReadResult::Data) {
        c->ioFailed_ = true;
        SetLastError(r == ReadResult::TimedOut ? ERROR_TIMEOUT : ERROR_NETNAME_DELETED);
        return FALSE;
    }
    c->unread_ -= got;
    *size = static_cast<DWORD>(got);
    return TRUE;
}

BOOL RequestContext::ReadChunked(char* buffer, LPDWORD size) {
    const DWORD room = *size;
    *size = 0;
    for (;;) {
        std::string& in = conn_.Input();
        size_t produced = 0;
        in.erase(0, chunked_->Take(in.data(), in.size(), buffer, room, produced));
        switch (chunked_->Status()) {
            case ChunkedBody::State::Malformed:
            case ChunkedBody::State::TooLarge:
                // The connection still carries an answer, but no next request.
                bodyRefusal_ = chunked_->Status() == ChunkedBody::State::TooLarge ? 413 : 400;
                SetLastError(ERROR_INVALID_DATA);
                return FALSE;
            case ChunkedBody::State::Done:
            case ChunkedBody::State::More:
                break;
        }
        if (produced > 0 || chunked_->Finished() || room == 0) {
            *size = static_cast<DWORD>(produced);
            return TRUE;
        }
        // A body cut short must not read as one that ended: only its last chunk ends it.
        const ReadResult r = conn_.Fill();
        if (r != ReadResult::Data) {
            ioFailed_ = true;
            SetLastError(r == ReadResult::TimedOut ? ERROR_TIMEOUT : ERROR_NETNAME_DELETED);
            return FALSE;
        }
    }
}

// Builds the response header but sends nothing; headerSent_ means accepted, not on the wire.
// keepConn is 1 or 0 when the extension chose, -1 when the plain request gave it no choice. A
// second header for the same request is refused.
BOOL RequestContext::SendHeader(const char* status, size_t statusLen, const char* headers,
                                size_t headersLen, int keepConn) {
    Lock guard(lock_);
    if (headerSent_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A caller's count may include the terminating NUL, so trailing NULs are cut here and from the
    // headers below. A status left empty becomes "200 OK".
    std::string_view st = status && statusLen ? std::string_view(status, statusLen) : "200 OK";
    while (!st.empty() && (st.back() == '\0')) st.remove_suffix(1);
    if (st.empty()) st = "200 OK";
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // A status line must start with three digits and stay one line.
    if (st.size() < 3 || !digit(st[0]) || !digit(st[1]) || !digit(st[2]) ||
        (st.size() > 3 && st[3] != ' ') || st.find_first_of("\r\n") != std::string_view::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string_view hdr =
        headers && headersLen ? std::string_view(headers, headersLen) : std::string_view();
    while (!hdr.empty() && hdr.back() == '\0') hdr.remove_suffix(1);
    // Must run before closing is worked out, which needs lengthKnown_, and before the Connection
    // line, which needs extensionCloses_.
    ScanHeaders(hdr, lengthKnown_, length_, extensionCloses_);
    headerStatus_ = (st[0] - '0') * 100 + (st[1] - '0') * 10 + (st[2] - '0');
    exKeepConn_ = keepConn;
    const bool bodiless =
        isHead_ || headerStatus_ < 200 || headerStatus_ == 204 || headerStatus_ == 304;
    // Content-Length is the one body delimiter looked for; without it the end of the connection
    // marks the end of the body. So a 200 without a length closes, while a 304 or a HEAD answer
    // may stay open.
    const bool closing = !head_.keepAlive || keepConn == 0 || (!lengthKnown_ && !bodiless);

    std::string out;
    out.reserve(st.size() + hdr.size() + 96);
    out += "HTTP/1.1 ";
    out += st;
    out += "\r\nServer: ExtensionHost/1.0\r\nDate: ";
    out += HttpDate();
    out += "\r\n";
    if (closing && !extensionCloses_) out += "Connection: close\r\n";
    out += hdr;
    auto endsWith = [&](std::string_view tail) {
        return out.size() >= tail.size() &&
               std::string_view(out).substr(out.size() - tail.size()) == tail;
    };
    // Ends the header block when the extension did not.
    if (hdr.empty() || !(endsWith("\r\n\r\n") || endsWith("\n\n"))) {
        // With no extension headers, or headers ending in one line end, a single CRLF makes the
        // empty line. Text such as "X-A: 1" without a line end needs two.
        out += (hdr.empty() || endsWith("\n")) ? "\r\n" : "\r\n\r\n";
    }
    headerSent_ = true;
    ecb_.dwHttpStatusCode = static_cast<DWORD>(headerStatus_);
    pendingHeader_ = std::move(out);
    return TRUE;
}

BOOL WINAPI RequestContext::ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD,
                                                  LPDWORD dataType) {
    RequestContext* c = From(conn);
    if (!c) return FALSE;
    switch (request) {
        case HSE_REQ_SEND_RESPONSE_HEADER: {
            const char* status = static_cast<const char*>(buffer);
            const char* headers = reinterpret_cast<const char*>(dataType);
            return c->SendHeader(status, status ? strlen(status) : 0, headers,
                                 headers ? strlen(headers) : 0, -1);
        }
        case HSE_REQ_SEND_RESPONSE_HEADER_EX: {
            auto* info = static_cast<HSE_SEND_HEADER_EX_INFO*>(buffer);
            if (!info) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            size_t sl =
                info->pszStatus ? (info->cchStatus ? info->cchStatus : strlen(info->pszStatus)) : 0;
            size_t hl =
                info->pszHeader ? (info->cchHeader ? info->cchHeader : strlen(info->pszHeader)) : 0;
            return c->SendHeader(info->pszStatus, sl, info->pszHeader, hl, info->fKeepConn ? 1 : 0);
        }
        case HSE_REQ_DONE_WITH_SESSION: {
            Lock guard(c->lock_);
            c->doneStatus_ = buffer ? *static_cast<DWORD*>(buffer) : HSE_STATUS_SUCCESS;
            c->done_ = true;
            WakeAllConditionVariable(&c->doneChanged_);
            return TRUE;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}

// The loop rechecks done_ because a condition variable can wake without cause, and it skips the
// wait if the extension finished first. The sleep gives up lock_ meanwhile, so the finishing
// callback can take it. There is no time limit.
DWORD RequestContext::WaitDone(DWORD status) {
    if (status != HSE_STATUS_PENDING) return status;
    Lock guard(lock_);
    while (!done_) SleepConditionVariableCS(&doneChanged_, lock_.Native(), INFINITE);
    return doneStatus_;
}

bool RequestContext::AnythingSent() {
    Lock guard(lock_);
    return anySent_ || !pendingHeader_.empty();
}

void RequestContext::SendStatus(int status) {
    Lock guard(lock_);
    std::string r = StatusResponse(status, !isHead_);
    headerSent_ = true;
    headerStatus_ = status;
    Write(r.data(), static_cast<DWORD>(r.size()), nullptr, 0);
}

bool RequestContext::Reusable(DWORD status) {
    Lock guard(lock_);
    if (!head_.keepAlive || ioFailed_ || !headerSent_ || extensionCloses_) return false;
    if (chunked_ && chunked_->Status() != ChunkedBody::State::Done) return false;
    const bool bodiless = headerStatus_ < 200 || headerStatus_ == 204 || headerStatus_ == 304;
    const bool delimited =
        isHead_ || (lengthKnown_ ? bodySent_ == length_ : (bodiless && bodySent_ == 0));
    if (!delimited) return false;
    return exKeepConn_ == 1 || status == HSE_STATUS_SUCCESS_AND_KEEP_CONN;
}

// If bytes went out without SendHeader, the extension wrote its own answer, and the status comes
// from the control block: 200 unless the extension changed it. 0 means nothing was sent.
int RequestContext::StatusForLog() {
    Lock guard(lock_);
    if (headerSent_) return headerStatus_;
    return anySent_ ? static_cast<int>(ecb_.dwHttpStatusCode) : 0;
}

unsigned long long RequestContext::BytesSent() {
    Lock guard(lock_);
    return bytesSent_;
}

}  // namespace quenby::host
