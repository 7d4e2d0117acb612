// The error flow of every deliverable: a failing step raises an HResultError, and the
// operation's boundary (Guarded) turns whatever was raised into its HRESULT.
#pragma once

#include <windows.h>

#include <exception>
#include <new>

namespace quenby {

// A failing step inside an operation; the operation's boundary turns it into its result. A
// failure that no call reported carries a short internal text as well, never sent or logged.
// It holds the place (source file and line) that raised it: the line of the throw, or of the
// Check call.
class HResultError : public std::exception {
  public:
    explicit HResultError(HRESULT hr, const char* note = nullptr,
                          const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : hr_(hr), note_(note), file_(file), line_(line) {}
    HRESULT hr() const { return hr_; }
    bool HasNote() const { return note_ != nullptr; }
    const char* what() const noexcept override { return note_ ? note_ : "HRESULT failure"; }
    const char* File() const { return file_; }
    int Line() const { return line_; }

  private:
    HRESULT hr_;
    const char* note_;
    const char* file_;
    int line_;
};

// The layers' one idiom for an HRESULT that must have succeeded: raises a failure (with the
// caller's place), and passes a success code (S_OK, S_FALSE, ...) on.
inline HRESULT Check(HRESULT hr, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (FAILED(hr)) throw HResultError(hr, nullptr, file, line);
    return hr;
}

// What a boundary makes of each kind of failure: a raised HRESULT becomes the result, memory
// exhaustion E_OUTOFMEMORY, anything else E_UNEXPECTED. A deliverable that also reports
// failures passes a policy of the same shape.
struct PlainBoundary {
    HRESULT Raised(const HResultError& e) const { return e.hr(); }
    HRESULT OutOfMemory() const { return E_OUTOFMEMORY; }
    HRESULT Other() const { return E_UNEXPECTED; }
};

// For a boundary whose callers tell only HRESULTs apart from E_UNEXPECTED.
struct NoMemoryIsUnexpected : PlainBoundary {
    HRESULT OutOfMemory() const { return E_UNEXPECTED; }
};

// The boundary of an operation.
template <class F, class Policy = PlainBoundary>
HRESULT Guarded(F&& body, const Policy& policy = Policy()) {
    try {
        return body();
    } catch (const HResultError& e) {
        return policy.Raised(e);
    } catch (const std::bad_alloc&) {
        return policy.OutOfMemory();
    } catch (...) {
        return policy.Other();
    }
}

// A Win32 error code as an HRESULT (0x8007xxxx), success staying S_OK.
inline HRESULT HResultFromWin32(LONG err) {
    return err <= 0 ? static_cast<HRESULT>(err)
                    : static_cast<HRESULT>((err & 0x0000FFFF) | 0x80070000);
}

}  // namespace quenby
