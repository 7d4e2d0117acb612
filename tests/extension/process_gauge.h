// Handle count and private memory of another process in this prefix. Wine answers
// GetProcessHandleCount and the private bytes of GetProcessMemoryInfo with 0 for other
// processes, so the handles come from the system handle list and the memory from the
// Linux side: the anonymous resident memory (RssAnon) of the process whose command line
// holds the given text.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace quenby::test {

// The handle values the process holds; empty when the list cannot be read.
std::vector<USHORT> Handles(DWORD processId);
// How many of them there are.
unsigned long HandleCount(DWORD processId);
// The process's handles counted by object type ("Event", "File", ...); "?" for a handle that
// cannot be looked at.
std::map<std::string, unsigned long> HandlesByType(HANDLE process);
// Private resident bytes of the process whose command line contains `commandText` (and
// `alsoText`, when given); 0 when no such process is found.
unsigned long long PrivateBytes(const std::string& commandText,
                                const std::string& alsoText = std::string());
// The same figure for this process.
unsigned long long OwnPrivateBytes();
// The first process that the given one started and that is still running, by its program's
// file name; 0 when there is none.
DWORD ChildProcessId(DWORD parentId, const wchar_t* exeName);
// How many threads the process has.
unsigned long ThreadCount(DWORD processId);

}  // namespace quenby::test
