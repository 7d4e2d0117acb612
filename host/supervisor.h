// The process that the command line starts: it holds the listening socket for the life of
// the service and runs the serving process, starting another when one dies, so that a crash
// in an extension or in an object costs only the requests in flight.
#pragma once

#include "options.h"

namespace quenby::host {

// Runs until a console event stops the service; the exit code is the host's.
int Supervise(const Options& options);

}  // namespace quenby::host
