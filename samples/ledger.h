// The sample ledger: the Automation kinds beyond numbers and strings, a property, and a
// method of its base interface.
#pragma once

#include "com_server.h"
#include "sample_objects.h"

namespace quenby::samples {

class LedgerObject : public com::SingleInterface<ILedger>, private com::ModuleObject {
  public:
    STDMETHODIMP IsCredit(CY amount, VARIANT_BOOL* credit) override;
    STDMETHODIMP AddMoney(CY a, CY b, CY* sum) override;
    STDMETHODIMP Negate(DECIMAL value, DECIMAL* negated) override;
    STDMETHODIMP Shift(hyper value, BYTE bits, hyper* shifted) override;
    STDMETHODIMP Wrap(MIDL_uhyper* counter, CHAR step) override;
    STDMETHODIMP Failed(SCODE code, VARIANT_BOOL* failed) override;
    STDMETHODIMP NextDay(DATE day, DATE* next) override;
    STDMETHODIMP get_Owner(BSTR* name) override;
    STDMETHODIMP put_Owner(BSTR name) override;
};

}  // namespace quenby::samples
