/*
 * Builds one line from a request's values and hands it to the standard output queue. Empty text
 * becomes a dash and spaces become question marks, so the line splits into exactly five fields at
 * its spaces.
 */
#include "request_log.h"

#include "line_queue.h"

namespace quenby::host {

namespace {
constexpr size_t kMaxLoggedChars = 2048;

// What the client sent may hold anything; the log keeps one line per request.
void AppendPrintable(std::string& line, const std::string& s) {
    if (s.empty()) {
        line += '-';
        return;
    }
    const size_t n = s.size() < kMaxLoggedChars ? s.size() : kMaxLoggedChars;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Bytes outside 0x21 to 0x7E become one question mark each, so "/a b\n" is logged as
        // "/a?b?" and no line break gets through.
        line += c <= 0x20 || c >= 0x7F ? '?' : static_cast<char>(c);
    }
}
}  // namespace

void LogRequest(const std::string& method, const std::string& path, int status,
                unsigned long long bytes, unsigned long long ms) {
    std::string line;
    line.reserve(method.size() + (path.size() < kMaxLoggedChars ? path.size() : kMaxLoggedChars) +
                 48);
    AppendPrintable(line, method);
    line += ' ';
    AppendPrintable(line, path);
    line += ' ';
    line += std::to_string(status);
    line += ' ';
    line += std::to_string(bytes);
    line += ' ';
    line += std::to_string(ms);
    LineQueue::Output().Put(line);
}

}  // namespace quenby::host
