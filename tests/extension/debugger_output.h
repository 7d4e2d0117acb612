// The debugger output of another process: this test attaches to it as its debugger for the
// object's lifetime and collects every OutputDebugStringA line it writes.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace quenby::test {

class DebuggerOutput {
  public:
    // Attached once the constructor returns (Attached() tells whether that worked).
    explicit DebuggerOutput(DWORD processId);
    DebuggerOutput(const DebuggerOutput&) = delete;
    DebuggerOutput& operator=(const DebuggerOutput&) = delete;
    // Detaches and leaves the process running.
    ~DebuggerOutput();

    bool Attached() const { return attached_; }
    std::vector<std::string> Lines();

  private:
    static DWORD WINAPI Main(void* self);
    void Loop();

    DWORD processId_;
    bool attached_ = false;
    volatile LONG stop_ = 0;
    HANDLE ready_;
    HANDLE thread_;
    std::mutex mu_;
    std::vector<std::string> lines_;
};

}  // namespace quenby::test
