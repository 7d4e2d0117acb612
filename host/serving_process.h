// The serving process: the one that loads the extension and serves the connections on the
// listening socket that its supervisor hands down. A crash in it costs the requests it has
// in flight; the supervisor starts another.
#pragma once

#include "options.h"

#include <winsock2.h>

#include <string>

namespace quenby::host {

// What the supervisor hands down, as inherited handles named on the command line.
struct ServingHandles {
    SOCKET listener = INVALID_SOCKET;
    HANDLE stop = nullptr;        // set by the supervisor: stop serving and unload
    HANDLE ready = nullptr;       // set by the serving process once it serves
    HANDLE supervisor = nullptr;  // the supervisor's process: the serving one ends with it
    HANDLE crashReport = nullptr;
    HANDLE debugOutput = nullptr;  // the pipe for the supervisor's debugger output
};

std::string FormatServingHandles(const ServingHandles& h);
bool ParseServingHandles(const std::string& text, ServingHandles& h);

// Exit codes as the host's: 0 stopped, 3 no usable extension, 4 cannot serve, 5 requests
// still running after the stop wait.
int RunServingProcess(const Options& options, const ServingHandles& handles);

}  // namespace quenby::host
