// One line per request on standard output: method, path, status, bytes sent, milliseconds.
#pragma once

#include "raii.h"

#include <string>

namespace quenby::host {

class RequestLog {
  public:
    void Write(const std::string& method, const std::string& path, int status,
               unsigned long long bytes, unsigned long long ms);

  private:
    CriticalSection lock_;
    HANDLE out_ = GetStdHandle(STD_OUTPUT_HANDLE);
};

}  // namespace quenby::host
