// Handle count and private memory of another process in this prefix. Wine answers
// GetProcessHandleCount and the private bytes of GetProcessMemoryInfo with 0 for other
// processes, so the handles come from the system handle list and the memory from the
// Linux side: the anonymous resident memory (RssAnon) of the process whose command line
// holds the given text.
#pragma once

#include <windows.h>

#include <string>

namespace quenby::test {

// Handles the process holds; 0 when the list cannot be read.
unsigned long HandleCount(DWORD processId);
// Private resident bytes of the process whose command line contains `commandText`; 0 when
// no such process is found.
unsigned long long PrivateBytes(const std::string& commandText);

}  // namespace quenby::test
