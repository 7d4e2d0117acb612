// What every write operation of the packet shares: the stream test on entry, raising a
// failed step, and the error line each level writes on the way out.
#pragma once

#include "errors.h"

#include <ostream>
#include <string>

namespace quenby::packet_detail {

// A stream that has failed takes nothing more; end-of-file does not count as failure.
inline bool StreamUsable(const std::ostream* os) {
    return os != nullptr && !(os->rdstate() & (std::ios_base::failbit | std::ios_base::badbit));
}

// Any result but S_OK stops the operation that called the step.
inline void Raise(HRESULT hr) {
    if (hr != S_OK) throw HResultError(hr);
}

// Writes text; a stream that fails under it is raised as E_POINTER, the code a failed
// stream gives on entry, so the caller learns of a write nobody would otherwise look at.
void Put(std::ostream* os, const std::string& text);
void Put(std::ostream* os, const char* text);

// Formats the internal error line (a printf format with one %#08x) with the code, writes it
// to standard error and returns the code.
HRESULT ReportInternal(const char* format, HRESULT hr);
// Writes the unexpected error line and returns E_UNEXPECTED.
HRESULT ReportUnexpected(const char* line);

// This level's lines for a failure; memory exhaustion counts as unexpected.
struct WriteBoundary {
    const char* internalFormat;
    const char* unexpectedLine;
    HRESULT Raised(const HResultError& e) const { return ReportInternal(internalFormat, e.hr()); }
    HRESULT OutOfMemory() const { return Other(); }
    HRESULT Other() const { return ReportUnexpected(unexpectedLine); }
};

// Runs one write operation: the entry test, then the body, which raises on failure; the
// failure is reported at this level with this operation's lines.
template <class Body>
HRESULT GuardedWrite(std::ostream* os, const char* internalFormat, const char* unexpectedLine,
                     Body&& body) {
    if (!StreamUsable(os)) return E_POINTER;
    return Guarded(
        [&] {
            body();
            return S_OK;
        },
        WriteBoundary{internalFormat, unexpectedLine});
}

}  // namespace quenby::packet_detail
