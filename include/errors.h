// The error flow of every deliverable: a failing step raises an HResultError, and the
// operation's boundary (Guarded) turns whatever was raised into its HRESULT.
#pragma once

#include <windows.h>

#include <exception>
#include <new>

namespace quenby {

// A failing step inside an operation; the operation's boundary turns it into its result. A
// failure that no call reported carries a short internal text as well, never sent or logged.
class HResultError : public std::exception {
  public:
    explicit HResultError(HRESULT hr, const char* note = nullptr) : hr_(hr), note_(note) {}
    HRESULT hr() const { return hr_; }
    bool HasNote() const { return note_ != nullptr; }
    const char* what() const noexcept override { return note_ ? note_ : "HRESULT failure"; }

  private:
    HRESULT hr_;
    const char* note_;
};

inline void Check(HRESULT hr) {
    if (FAILED(hr)) throw HResultError(hr);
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
