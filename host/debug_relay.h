// Debugger output of the serving process, given out again by the supervisor: a debugger
// attached to the process that the command line started sees the extension's lines, as it
// did when that process ran the extension itself.
#pragma once

#include "system_owners.h"

namespace quenby::host {

// In the serving process: every OutputDebugStringA text also goes into the pipe.
void RelayDebugOutput(HANDLE pipe);

// In the supervisor: the pipe, and a thread that writes what comes out of it as its own
// debugger output.
class DebugOutputRelay {
  public:
    DebugOutputRelay();
    DebugOutputRelay(const DebugOutputRelay&) = delete;
    DebugOutputRelay& operator=(const DebugOutputRelay&) = delete;
    ~DebugOutputRelay();
    // The end that serving processes inherit.
    HANDLE WriteEnd() const { return write_.Get(); }

  private:
    static DWORD WINAPI ReaderMain(void* self);

    Handle read_, write_, thread_;
};

}  // namespace quenby::host
