// The listening socket. The supervisor opens it and keeps it open for the life of the
// service; each serving process inherits it, so connections wait in its backlog while a
// crashed serving process is replaced.
#pragma once

#include "options.h"

#include <winsock2.h>

#include <string>

namespace quenby::host {

// INVALID_SOCKET with a message on failure.
SOCKET OpenListener(const Options& options, std::string& error);

}  // namespace quenby::host
