// Sends a reply: the status and header through the server, then the text.
#pragma once

#include <windows.h>
#include <httpext.h>

#include <string>

namespace quenby::extension {

// status is "200 OK", "404 Not Found" or "500 Internal Server Error"; text is UTF-8.
bool SendReply(EXTENSION_CONTROL_BLOCK* ecb, const char* status, const std::string& text);

}  // namespace quenby::extension
