// Sends a reply: the status and header through the server, then the text.
#pragma once

#include <windows.h>
#include <httpext.h>

#include <string>

namespace quenby::extension {

// status is "200 OK", "404 Not Found" or "500 Internal Server Error"; text is UTF-8.
// `extraHeaders`: further header lines, each ending in CR LF.
bool SendReply(EXTENSION_CONTROL_BLOCK* ecb, const char* status, const std::string& text,
               const std::string& extraHeaders = std::string());

}  // namespace quenby::extension
