// The host's own answer to a balancer's health request: "GET /.health" (or HEAD) gets 200
// and "ok", without the extension, so that a check costs next to nothing and shows that the
// serving process takes requests.
#pragma once

#include "request_head.h"

#include <string>

namespace quenby::host {

inline constexpr char kHealthPath[] = "/.health";

bool IsHealthCheck(const RequestHead& head);
// The whole response; kept alive when the client asked for it.
std::string HealthResponse(const RequestHead& head);

}  // namespace quenby::host
