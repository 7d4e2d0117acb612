// The platform's XML parser corrupts its heap when two threads take its error path at once.
// Every parse and save of this layer passes this gate, one at a time: under this platform's
// heap, parses taken one at a time also go faster in total than parses on many threads.
// The gate is one per process, shared by every module that links this layer.
#pragma once

#include <windows.h>

namespace quenby::xml {

class ParseGate {
  public:
    // Throws HResultError when the process's gate cannot be had.
    ParseGate();
    ParseGate(const ParseGate&) = delete;
    ParseGate& operator=(const ParseGate&) = delete;
    ~ParseGate();

  private:
    SRWLOCK* lock_;
};

}  // namespace quenby::xml
