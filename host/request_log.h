// One line per request on standard output: method, path, status, bytes sent, milliseconds.
#pragma once

#include <string>

namespace quenby::host {

// Queues the line; a full or unread standard output never holds the request up.
void LogRequest(const std::string& method, const std::string& path, int status,
                unsigned long long bytes, unsigned long long ms);

}  // namespace quenby::host
