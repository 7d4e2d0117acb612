// The platform's XML parser corrupts its heap when two threads take its error path at once
// (well-formed text on many threads is fine). Every parse and save of this layer passes this
// gate: together with others for text that cannot reach that path, alone for anything else.
// The gate is one per process, shared by every module that links this layer.
#pragma once

#include <windows.h>

namespace quenby::xml {

class ParseGate {
  public:
    // Throws HResultError when the process's gate cannot be had.
    explicit ParseGate(bool together);
    ParseGate(const ParseGate&) = delete;
    ParseGate& operator=(const ParseGate&) = delete;
    ~ParseGate();

  private:
    SRWLOCK* lock_;
    bool together_;
};

}  // namespace quenby::xml
