// One request's line and header block, as read off the wire and checked.
#pragma once

#include "text.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenby::host {

constexpr size_t kMaxHeadBytes = 16 * 1024;

struct RequestHead {
    std::string method;
    std::string rawPath;   // the path as sent, without the query (for the log)
    std::string path;      // decoded, dot segments resolved
    std::string query;     // as sent, without '?'
    std::string protocol;  // "HTTP/1.0" or "HTTP/1.1"
    bool http11 = true;
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    unsigned long long contentLength = 0;
    bool chunked = false;   // the body comes in the chunked coding; contentLength is 0
    bool keepAlive = true;  // what the client asked for
    bool expectContinue = false;
    std::string host;  // Host without its port; empty when none came
};

// Status to answer instead of serving, or 0 when the head is sound. The text ends at the
// empty line (excluded).
int ParseRequestHead(std::string_view text, RequestHead& head);

// The value of a header (repeated ones joined with ", "); empty when absent.
std::string HeaderValue(const RequestHead& head, std::string_view name);
bool HasHeader(const RequestHead& head, std::string_view name);

// A character of a token: a header's name, a method.
bool IsTokenChar(unsigned char c);

}  // namespace quenby::host
