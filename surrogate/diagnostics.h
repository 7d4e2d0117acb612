// The surrogate's debugger-output lines: "COM error ..." with an HRESULT by "%#08x", or
// "Unexpected application error ...". Callers pass the whole line format.
#pragma once

#include "errors.h"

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

// An operation's boundary that writes its line for the failure: `comLine` (holding one
// "%#08x") for a raised HRESULT, `unexpectedLine` for anything else, memory exhaustion and a
// failure raised with an internal text included, which give E_UNEXPECTED.
struct ReportingBoundary {
    const char* comLine;
    const char* unexpectedLine;
    HRESULT Raised(const HResultError& e) const {
        if (e.HasNote()) return Other();
        DebugLineHr(comLine, e.hr());
        return e.hr();
    }
    HRESULT OutOfMemory() const { return Other(); }
    HRESULT Other() const {
        DebugLine(unexpectedLine);
        return E_UNEXPECTED;
    }
};

template <class F>
HRESULT Reported(const char* comLine, const char* unexpectedLine, F&& body) {
    return Guarded(static_cast<F&&>(body), ReportingBoundary{comLine, unexpectedLine});
}

}  // namespace quenby::surrogate
