// Lines for a standard handle, written by a thread of their own so that a slow or full
// pipe never holds up the caller. The queue is bounded: lines that find it full are
// counted, and the count is written once writing works again.
#pragma once

#include "system_owners.h"

#include <string>

namespace quenby::host {

class LineQueue {
  public:
    LineQueue(const LineQueue&) = delete;
    LineQueue& operator=(const LineQueue&) = delete;

    // The queues of standard output and standard error. They live as long as the process:
    // a writer may be stuck in a write to a pipe nobody reads when the process ends.
    static LineQueue& Output();
    static LineQueue& Error();

    // Queues one line (a line feed is added); never waits for the handle.
    void Put(const std::string& line);
    // Waits until what is queued has been written, at most waitMs; true when it was.
    bool Flush(DWORD waitMs);

  private:
    LineQueue(HANDLE out, size_t maxQueuedBytes);
    ~LineQueue() = delete;
    static DWORD WINAPI WriterMain(void* self);
    void WriterLoop();

    HANDLE out_;
    const size_t maxBytes_;
    CriticalSection lock_;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
    std::string queued_;
    bool writing_ = false;
    bool idle_ = false;  // the writer waits for a first line
    int flushing_ = 0;
    unsigned long long lost_ = 0;
    Handle thread_;
};

}  // namespace quenby::host
