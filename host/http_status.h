// The host's own answers: reason phrases, complete error responses, the Date header.
#pragma once

#include <string>

namespace quenby::host {

const char* ReasonPhrase(int status);
// A whole response that ends the connection: status line, headers, a one-line text body
// (left out for a HEAD request, the headers staying as they are). A 503 says to come back in
// a second (Retry-After).
std::string StatusResponse(int status, bool withBody = true);
std::string HttpDate();

}  // namespace quenby::host
