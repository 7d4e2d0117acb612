// The sample calculator: one class with a custom interface over every kind of parameter
// that can be called remotely, and a second interface beside it.
#pragma once

#include "com_server.h"
#include "sample_objects.h"

namespace quenby::samples {

// Each interface base brings its own vtable pointer, so the object has a separate address for
// each, and clients must move between them with QueryInterface, not a pointer cast. ModuleObject
// is a private base, which keeps it out of reach of code that holds the object.
class CalculatorObject : public ICalculator, public IStatistics, private com::ModuleObject {
  public:
    CalculatorObject() = default;
    // Release deletes the object from within the class, and virtual keeps that correct for a
    // derived class.
    virtual ~CalculatorObject() = default;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    // One override fills the slot in both vtables, so references taken through either interface
    // reach the same counter.
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // ICalculator
    STDMETHODIMP Add(LONG a, LONG b, LONG* sum) override;
    STDMETHODIMP AddShort(SHORT a, SHORT b, SHORT* sum) override;
    STDMETHODIMP AddInt(INT a, INT b, INT* sum) override;
    STDMETHODIMP Multiply(FLOAT a, FLOAT b, FLOAT* product) override;
    STDMETHODIMP Divide(LONG dividend, LONG divisor, LONG* quotient, LONG* remainder) override;
    STDMETHODIMP Negate(LONG* value, LONG* negated) override;
    STDMETHODIMP Increment(LONG* value) override;
    STDMETHODIMP Swap(SHORT* a, SHORT* b) override;
    STDMETHODIMP Scale(FLOAT* value, FLOAT factor) override;
    STDMETHODIMP Split(LONG* high, LONG value, LONG* low) override;
    STDMETHODIMP Twice(INT* doubled, INT value) override;
    STDMETHODIMP Fail(LONG hr) override;
    STDMETHODIMP Sleep(LONG milliseconds) override;
    STDMETHODIMP Echo(BSTR text, BSTR* echoed) override;
    STDMETHODIMP Concat(BSTR first, BSTR second, BSTR* joined) override;
    STDMETHODIMP Append(BSTR* text, BSTR suffix) override;
    STDMETHODIMP Length(BSTR* text, LONG* length) override;
    STDMETHODIMP Describe(SHORT s, INT i, FLOAT f, BSTR* text) override;

    // IStatistics
    STDMETHODIMP Average(LONG a, LONG b, FLOAT* mean) override;
    STDMETHODIMP Maximum(SHORT a, SHORT b, SHORT* largest) override;
    STDMETHODIMP Name(BSTR* name) override;

  private:
    // Starts at 1: whoever creates the object already holds a reference and must release it.
    // Changed only through interlocked operations.
    LONG refs_ = 1;
};

}  // namespace quenby::samples
