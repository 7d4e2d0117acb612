// The OutputDebugStringA lines of the code under test: of this process, or of another one
// that the capture attaches to as its debugger for its own lifetime.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace quenby::test {

class DebugOutputCapture {
  public:
    // Every line written in this process while the capture lives (all such captures share
    // the lines).
    DebugOutputCapture();
    // Every line the process writes while the capture lives; attached once the constructor
    // returns (Attached() tells whether that worked), detached at the end, leaving the
    // process running.
    explicit DebugOutputCapture(DWORD processId);
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;
    ~DebugOutputCapture();

    bool Attached() const;
    std::vector<std::string> Lines() const;  // one entry per OutputDebugStringA call
    bool Contains(const std::string& text) const;
    void Clear();

    struct Collected;
    class Debugger;

  private:
    Collected* lines_;
    void* handler_ = nullptr;
    std::unique_ptr<Debugger> debugger_;
};

}  // namespace quenby::test
