#include "request_log.h"

#include "line_queue.h"

namespace quenby::host {

namespace {
// What the client sent may hold anything; the log keeps one line per request.
std::string Printable(const std::string& s) {
    if (s.empty()) return "-";
    std::string r = s.substr(0, 2048);
    for (char& c : r)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return r;
}
}  // namespace

void LogRequest(const std::string& method, const std::string& path, int status,
                unsigned long long bytes, unsigned long long ms) {
    LineQueue::Output().Put(Printable(method) + " " + Printable(path) + " " +
                            std::to_string(status) + " " + std::to_string(bytes) + " " +
                            std::to_string(ms));
}

}  // namespace quenby::host
