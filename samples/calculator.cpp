/*
 * Implements two COM interfaces on one reference-counted object. QueryInterface picks the
 * interface pointer, and both interfaces share one count. Methods with pointer parameters for
 * results reject null ones with E_POINTER before doing any work, and the numeric results depend on
 * the arguments alone. Integer sums, negation and doubling wrap instead of overflowing. Strings
 * are copied in through Text and out through NewString, which hands the caller a BSTR to free.
 */
#include "calculator.h"

#include <cwchar>
#include <string>

namespace quenby::samples {

namespace {
// Longest wait a caller may ask for; anything above is a mistake, not a test.
constexpr LONG kMaxSleepMs = 60000;

// The explicit length keeps embedded null characters. An empty string still gets a BSTR of its
// own, so a null *out means that allocation failed.
HRESULT NewString(const std::wstring& s, BSTR* out) {
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A null BSTR counts as an empty string. The length comes from the BSTR's prefix, so embedded
// nulls are copied too.
std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
}  // namespace

// IUnknown is answered through the ICalculator base whichever interface is asked, since COM
// compares IUnknown pointers to decide object identity. The casts matter: the two bases have
// different addresses, and a bare cast to IUnknown would be ambiguous.
STDMETHODIMP CalculatorObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ICalculator) {
        *ppv = static_cast<ICalculator*>(this);
    } else if (riid == IID_IStatistics) {
        *ppv = static_cast<IStatistics*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CalculatorObject::AddRef() { return InterlockedIncrement(&refs_); }

STDMETHODIMP_(ULONG) CalculatorObject::Release() {
    // The count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return n;
}

// Signed overflow is undefined in C++, so the sum is formed in ULONG and wraps: -2000000000 twice
// gives 294967296.
STDMETHODIMP CalculatorObject::Add(LONG a, LONG b, LONG* sum) {
    if (!sum) return E_POINTER;
    *sum = static_cast<LONG>(static_cast<ULONG>(a) + static_cast<ULONG>(b));
    return S_OK;
}

// The operands are promoted to int, so the sum itself cannot overflow; the cast keeps its low 16
// bits. 30000 + 10000 is 40000, which becomes -25536.
STDMETHODIMP CalculatorObject::AddShort(SHORT a, SHORT b, SHORT* sum) {
    if (!sum) return E_POINTER;
    *sum = static_cast<SHORT>(a + b);
    return S_OK;
}

STDMETHODIMP CalculatorObject::AddInt(INT a, INT b, INT* sum) {
    if (!sum) return E_POINTER;
    *sum = static_cast<INT>(static_cast<UINT>(a) + static_cast<UINT>(b));
    return S_OK;
}

STDMETHODIMP CalculatorObject::Multiply(FLOAT a, FLOAT b, FLOAT* product) {
    if (!product) return E_POINTER;
    *product = a * b;
    return S_OK;
}

// Both results are cleared before the divisor is examined, so the two arithmetic errors leave
// zeros behind. Division truncates toward zero and the remainder takes the dividend's sign: -17 by
// 5 gives -3 and -2.
STDMETHODIMP CalculatorObject::Divide(LONG dividend, LONG divisor, LONG* quotient,
                                      LONG* remainder) {
    if (!quotient || !remainder) return E_POINTER;
    *quotient = 0;
    *remainder = 0;
    if (divisor == 0) return DISP_E_DIVBYZERO;
    // The one quotient that does not fit a long.
    if (dividend == LONG_MIN && divisor == -1) return DISP_E_OVERFLOW;
    *quotient = dividend / divisor;
    *remainder = dividend % divisor;
    return S_OK;
}

// Subtracting from an unsigned zero lets LONG_MIN through: it has no positive counterpart and
// comes back unchanged.
STDMETHODIMP CalculatorObject::Negate(LONG* value, LONG* negated) {
    if (!value || !negated) return E_POINTER;
    *negated = static_cast<LONG>(0u - static_cast<ULONG>(*value));
    return S_OK;
}

STDMETHODIMP CalculatorObject::Increment(LONG* value) {
    if (!value) return E_POINTER;
    *value = static_cast<LONG>(static_cast<ULONG>(*value) + 1u);
    return S_OK;
}

STDMETHODIMP CalculatorObject::Swap(SHORT* a, SHORT* b) {
    if (!a || !b) return E_POINTER;
    SHORT t = *a;
    *a = *b;
    *b = t;
    return S_OK;
}

STDMETHODIMP CalculatorObject::Scale(FLOAT* value, FLOAT factor) {
    if (!value) return E_POINTER;
    *value *= factor;
    return S_OK;
}

// The shift is done unsigned, so both halves lie between 0 and 65535: 0x12345678 gives 4660 and
// 22136, and -1 gives 65535 twice.
STDMETHODIMP CalculatorObject::Split(LONG* high, LONG value, LONG* low) {
    if (!high || !low) return E_POINTER;
    *high = static_cast<LONG>(static_cast<ULONG>(value) >> 16);
    *low = static_cast<LONG>(static_cast<ULONG>(value) & 0xFFFFu);
    return S_OK;
}

STDMETHODIMP CalculatorObject::Twice(INT* doubled, INT value) {
    if (!doubled) return E_POINTER;
    *doubled = static_cast<INT>(static_cast<UINT>(value) * 2u);
    return S_OK;
}

// Hands the caller's number back as the method's own result, success and failure codes alike.
STDMETHODIMP CalculatorObject::Fail(LONG hr) { return static_cast<HRESULT>(hr); }

// The range is checked before the conversion to DWORD, where -1 would turn into INFINITE. The
// leading :: selects the Win32 function; without it the method would call itself.
STDMETHODIMP CalculatorObject::Sleep(LONG milliseconds) {
    if (milliseconds < 0 || milliseconds > kMaxSleepMs) return E_INVALIDARG;
    ::Sleep(static_cast<DWORD>(milliseconds));
    return S_OK;
}

STDMETHODIMP CalculatorObject::Echo(BSTR text, BSTR* echoed) {
    if (!echoed) return E_POINTER;
    return NewString(Text(text), echoed);
}

STDMETHODIMP CalculatorObject::Concat(BSTR first, BSTR second, BSTR* joined) {
    if (!joined) return E_POINTER;
    return NewString(Text(first) + Text(second), joined);
}

// An in/out BSTR belongs to the callee for the call: the old string is freed and the new one
// passes to the caller. A null *text is treated as empty.
STDMETHODIMP CalculatorObject::Append(BSTR* text, BSTR suffix) {
    if (!text) return E_POINTER;
    BSTR joined = nullptr;
    HRESULT hr = NewString(Text(*text) + Text(suffix), &joined);
    // The caller's string has not been touched yet, so on failure it stays valid and still belongs
    // to the caller.
    if (FAILED(hr)) return hr;
    SysFreeString(*text);
    *text = joined;
    return S_OK;
}

// Counts UTF-16 units, not characters, so a surrogate pair counts as two. A null BSTR has length
// 0.
STDMETHODIMP CalculatorObject::Length(BSTR* text, LONG* length) {
    if (!text || !length) return E_POINTER;
    *length = static_cast<LONG>(SysStringLen(*text));
    return S_OK;
}

STDMETHODIMP CalculatorObject::Describe(SHORT s, INT i, FLOAT f, BSTR* text) {
    if (!text) return E_POINTER;
    // The longest values give about 50 characters, well inside the buffer; a longer format needs
    // this size checked again.
    wchar_t buf[96];
    swprintf(buf, 96, L"short %d, int %d, float %g", static_cast<int>(s), i,
             static_cast<double>(f));
    return NewString(buf, text);
}

// Every LONG and the sum of two fit a double exactly, so rounding happens only in the final
// conversion to FLOAT. 2147483647 twice gives 2147483648.
STDMETHODIMP CalculatorObject::Average(LONG a, LONG b, FLOAT* mean) {
    if (!mean) return E_POINTER;
    *mean = static_cast<FLOAT>((static_cast<double>(a) + static_cast<double>(b)) / 2.0);
    return S_OK;
}

STDMETHODIMP CalculatorObject::Maximum(SHORT a, SHORT b, SHORT* largest) {
    if (!largest) return E_POINTER;
    *largest = a > b ? a : b;
    return S_OK;
}

STDMETHODIMP CalculatorObject::Name(BSTR* name) {
    if (!name) return E_POINTER;
    return NewString(L"Quenby sample calculator", name);
}

}  // namespace quenby::samples
