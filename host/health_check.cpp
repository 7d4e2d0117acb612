#include "health_check.h"

#include "http_status.h"

namespace quenby::host {

bool IsHealthCheck(const RequestHead& head) {
    return head.path == kHealthPath && (head.method == "GET" || head.method == "HEAD");
}

std::string HealthResponse(const RequestHead& head) {
    return std::string("HTTP/1.1 200 OK\r\nServer: ExtensionHost/1.0\r\nDate: ") + HttpDate() +
           "\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n" +
           (head.keepAlive ? "" : "Connection: close\r\n") + "\r\n" +
           (head.method == "HEAD" ? "" : "ok\n");
}

}  // namespace quenby::host
