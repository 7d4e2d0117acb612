// The surrogate's debugger-output lines: "COM error ..." with an HRESULT by "%#08x", or
// "Unexpected application error ...". Callers pass the whole line format.
#pragma once

#include <windows.h>

#include <cstdio>

namespace quenby::surrogate {

inline void DebugLine(const char* text) { OutputDebugStringA(text); }

// format holds one "%#08x" for the code.
inline void DebugLineHr(const char* format, HRESULT hr) {
    char line[512];
    std::snprintf(line, sizeof(line), format, static_cast<unsigned>(hr));
    OutputDebugStringA(line);
}

}  // namespace quenby::surrogate
