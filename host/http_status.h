// The host's own answers: reason phrases, complete error responses, the Date header.
#pragma once

#include <string>

namespace quenby::host {

const char* ReasonPhrase(int status);
// A whole response that ends the connection: status line, headers, a one-line text body.
std::string StatusResponse(int status);
std::string HttpDate();

}  // namespace quenby::host
