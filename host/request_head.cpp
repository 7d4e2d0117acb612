#include "request_head.h"

#include <cctype>

namespace quenby::host {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsTokenChar(unsigned char c) {
    if (IsDigit(static_cast<char>(c)) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

namespace {

bool IsToken(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!IsTokenChar(c)) return false;
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decodes and resolves "." and ".." so that the path cannot climb above the root;
// false for a malformed escape, an encoded NUL or separator trick, or a climb.
bool DecodePath(std::string_view raw, std::string& out) {
    std::string decoded;
    decoded.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            if (i + 2 >= raw.size()) return false;
            int h = HexValue(raw[i + 1]), l = HexValue(raw[i + 2]);
            if (h < 0 || l < 0) return false;
            // Decoding happens once and before the split, so "%2e%2e" is resolved as ".." below,
            // while "%2541" becomes "%41" and stays so.
            c = static_cast<char>(h * 16 + l);
            // A backslash separates folders on Windows, yet the loop below splits at "/" only, so
            // it could carry ".." past that loop. It is refused both raw and encoded.
            if (c == '\0' || c == '\\') return false;
            i += 2;
        } else if (c == '\\') {
            return false;
        }
        decoded += c;
    }
    // The segments are views into decoded, which must stay unchanged until out is built.
    // "/a/./b/../c" collects a and b, drops b at "..", adds c and comes out as "/a/c".
    std::vector<std::string_view> segments;
    const std::string_view all(decoded);
    bool endsAsFolder = false;
    for (size_t pos = 1;;) {
        size_t next = all.find('/', pos);
        bool last = next == std::string_view::npos;
        std::string_view seg = all.substr(pos, last ? all.npos : next - pos);
        if (seg == "..") {
            if (segments.empty()) return false;
            segments.pop_back();
            endsAsFolder = true;
        } else if (seg == ".") {
            endsAsFolder = true;
        } else {
            // Empty segments are kept: "/a/" yields "a" and an empty one, which restores the final
            // slash.
            segments.push_back(seg);
            endsAsFolder = false;
        }
        if (last) break;
        pos = next + 1;
    }
    out.clear();
    out.reserve(decoded.size() + 1);
    for (std::string_view seg : segments) {
        out += '/';
        out += seg;
    }
    // "/a/b/.." names a folder and becomes "/a/"; "/a/.." leaves no segment and becomes "/".
    if (out.empty() || endsAsFolder) out += '/';
    return true;
}

bool ParseTarget(std::string_view t, RequestHead& head) {
    if (t.size() > 7 && EqualsNoCase(t.substr(0, 7), "http://")) {
        size_t slash = t.find('/', 7);
        t = slash == std::string_view::npos ? std::string_view("/") : t.substr(slash);
    }
    if (t.empty() || t[0] != '/') return false;
    for (unsigned char c : t)
        if (c <= 0x20 || c >= 0x7F) return false;
    size_t q = t.find('?');
    head.rawPath = t.substr(0, q);
    if (q == std::string_view::npos)
        head.query.clear();
    else
        head.query = t.substr(q + 1);
    size_t hash = head.query.find('#');
    if (hash != std::string::npos) head.query.resize(hash);
    return DecodePath(head.rawPath, head.path);
}

bool ParseLength(std::string_view v, unsigned long long& out) {
    // Eighteen digits stay below 2^64, so the sum below cannot wrap. On failure out is left
    // untouched.
    if (v.empty() || v.size() > 18) return false;
    unsigned long long n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned long long>(c - '0');
    }
    out = n;
    return true;
}

std::string_view TrimBlanks(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool ListHas(std::string_view list, std::string_view item) {
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string_view::npos) comma = list.size();
        if (EqualsNoCase(TrimBlanks(list.substr(pos, comma - pos)), item)) return true;
        pos = comma + 1;
    }
    return false;
}

}  // namespace

// Tells a header sent with an empty value from an absent one, which HeaderValue cannot.
bool HasHeader(const RequestHead& head, std::string_view name) {
    for (const auto& h : head.headers)
        if (EqualsNoCase(h.first, name)) return true;
    return false;
}

std::string HeaderValue(const RequestHead& head, std::string_view name) {
    std::string v;
    bool first = true;
    for (const auto& h : head.headers) {
        if (!EqualsNoCase(h.first, name)) continue;
        if (!first) v += ", ";
        v += h.second;
        first = false;
    }
    return v;
}

namespace {

// The head's lines, without their line ends.
std::vector<std::string_view> HeadLines(std::string_view text) {
    // The lines are views into text, which must outlive them. A bare LF ends a line just as CRLF
    // does.
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = nl + 1;
    }
    return lines;
}

// The version of the request line; a later 1.x is served as 1.1.
int ReadProtocol(RequestHead& head) {
    if (head.protocol == "HTTP/1.1") {
        head.http11 = true;
    } else if (head.protocol == "HTTP/1.0") {
        head.http11 = false;
    } else if (head.protocol.size() == 8 && head.protocol.compare(0, 5, "HTTP/") == 0 &&
               IsDigit(head.protocol[5]) && head.protocol[6] == '.' && IsDigit(head.protocol[7])) {
        // "HTTP/2.0" gets 505, while "HTTP/1.2" is rewritten to 1.1. Another shape, such as
        // "HTTP/1", gets 400.
        if (head.protocol[5] != '1') return 505;
        head.protocol = "HTTP/1.1";
        head.http11 = true;
    } else {
        return 400;
    }
    return 0;
}

// Method SP target SP version, single spaces.
int ReadRequestLine(std::string_view rl, RequestHead& head) {
    size_t sp1 = rl.find(' ');
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : rl.find(' ', sp1 + 1);
    // Exactly two spaces are allowed, so "GET /a b HTTP/1.1" is refused.
    if (sp2 == std::string_view::npos || rl.find(' ', sp2 + 1) != std::string_view::npos)
        return 400;
    head.method = rl.substr(0, sp1);
    const std::string_view target = rl.substr(sp1 + 1, sp2 - sp1 - 1);
    head.protocol = rl.substr(sp2 + 1);
    if (!IsToken(head.method)) return 400;
    // The version is judged before the target, so an unsupported one gives 505 even when the
    // target is bad too.
    if (int status = ReadProtocol(head)) return status;
    return ParseTarget(target, head) ? 0 : 400;
}

// The header lines up to the empty one; folded lines are refused.
int ReadHeaderLines(const std::vector<std::string_view>& lines, RequestHead& head) {
    head.headers.reserve(lines.size() - 1);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) break;
        if (line[0] == ' ' || line[0] == '\t') return 400;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return 400;
        const std::string_view name = line.substr(0, colon);
        // A blank is no token character, so "Host : a" is refused for the space before its colon.
        if (!IsToken(name)) return 400;
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        // This also catches a CR inside a line, which would otherwise upset the line layout of
        // ALL_RAW and ALL_HTTP.
        for (unsigned char c : value)
            if ((c < 0x20 && c != '\t') || c == 0x7F) return 400;
        head.headers.emplace_back(name, value);
    }
    return 0;
}

// One Host header (required from 1.1 on); the host kept without its port.
int ReadHost(RequestHead& head) {
    int hosts = 0;
    for (const auto& h : head.headers)
        if (EqualsNoCase(h.first, "Host")) ++hosts;
    if (hosts > 1 || (head.http11 && hosts == 0)) return 400;
    if (hosts == 1) {
        std::string host = HeaderValue(head, "Host");
        // An IPv6 literal has colons of its own, so it is cut after the bracket: "[::1]:8080"
        // leaves "[::1]".
        if (!host.empty() && host[0] == '[') {
            size_t close = host.find(']');
            if (close == std::string::npos) return 400;
            head.host = host.substr(0, close + 1);
        } else {
            head.host = host.substr(0, host.find(':'));
        }
    }
    return 0;
}

// The codings of Transfer-Encoding, in the order they were applied, empty items left out.
std::vector<std::string_view> Codings(std::string_view list) {
    std::vector<std::string_view> codings;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string_view item = TrimBlanks(list.substr(pos, comma - pos));
        if (!item.empty()) codings.push_back(item);
        pos = comma + 1;
    }
    return codings;
}

// The chunked coding alone is read; any other is not implemented. With a Content-Length
// beside it, sender and receiver could each take another end of the body: refused.
int ReadTransferCoding(RequestHead& head) {
    if (HasHeader(head, "Content-Length")) return 400;
    const std::string te = HeaderValue(head, "Transfer-Encoding");
    const std::vector<std::string_view> codings = Codings(te);
    if (codings.empty()) return 400;
    size_t chunked = 0;
    for (std::string_view coding : codings)
        if (EqualsNoCase(coding, "chunked")) ++chunked;
    if (chunked > 1) return 400;
    if (chunked != codings.size()) return 501;
    head.chunked = true;
    return 0;
}

// How the body is delimited: by the chunked coding, or by one Content-Length (repeats must
// agree).
int ReadBodyLength(RequestHead& head) {
    if (HasHeader(head, "Transfer-Encoding")) return ReadTransferCoding(head);
    bool haveLength = false;
    for (const auto& h : head.headers) {
        if (!EqualsNoCase(h.first, "Content-Length")) continue;
        unsigned long long n = 0;
        if (!ParseLength(h.second, n)) return 400;
        if (haveLength && n != head.contentLength) return 400;
        head.contentLength = n;
        haveLength = true;
    }
    return 0;
}

// Keep-alive by the version's default and Connection; Expect: 100-continue only.
int ReadConnectionWishes(RequestHead& head) {
    std::string connection = HeaderValue(head, "Connection");
    // HTTP/1.1 stays open unless "close" is listed; 1.0 closes unless "keep-alive" is.
    head.keepAlive =
        head.http11 ? !ListHas(connection, "close") : ListHas(connection, "keep-alive");
    if (HasHeader(head, "Expect")) {
        if (!EqualsNoCase(HeaderValue(head, "Expect"), "100-continue")) return 417;
        head.expectContinue = head.http11;
    }
    return 0;
}

}  // namespace

// Expects a fresh head, since headers are appended and contentLength is not reset. The steps must
// keep this order: the request line sets http11, and the header lines fill the list that the last
// three search. An error leaves head partly filled.
int ParseRequestHead(std::string_view text, RequestHead& head) {
    const std::vector<std::string_view> lines = HeadLines(text);
    if (lines.empty()) return 400;
    if (int status = ReadRequestLine(lines[0], head)) return status;
    if (int status = ReadHeaderLines(lines, head)) return status;
    if (int status = ReadHost(head)) return status;
    if (int status = ReadBodyLength(head)) return status;
    return ReadConnectionWishes(head);
}

}  // namespace quenby::host
