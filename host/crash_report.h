// What a serving process leaves for its supervisor when an exception kills it: the
// exception, the module and offset where it happened, and the request that the thread was
// serving. The text lies in memory that both processes map, since the dying process's own
// heap and handles cannot be trusted.
#pragma once

#include <windows.h>

#include <string>

namespace quenby::host {

// In the serving process: makes the mapping the place for the report and takes over
// exceptions that nothing else handles (they end the process with the exception's code).
void InstallCrashReport(HANDLE mapping);

// Marks the request a thread serves, for the report, while the object lives.
class ServingScope {
  public:
    ServingScope(const std::string& method, const std::string& path);
    ServingScope(const ServingScope&) = delete;
    ServingScope& operator=(const ServingScope&) = delete;
    ~ServingScope();
};

// In the supervisor: a mapping for the report, handed down to each serving process.
HANDLE CreateCrashMapping();
// The report the last serving process left (empty when none), cleared for the next one.
std::string TakeCrashReport(HANDLE mapping);

}  // namespace quenby::host
