// The sample tabulator: VARIANTs, SAFEARRAYs of any rank and an optional argument.
#pragma once

#include "com_server.h"
#include "sample_objects.h"

namespace quenby::samples {

class TabulatorObject : public com::SingleInterface<ITabulator>, private com::ModuleObject {
  public:
    STDMETHODIMP Total(SAFEARRAY* values, double* amount) override;
    STDMETHODIMP Scale(SAFEARRAY* values, double factor, SAFEARRAY** scaled) override;
    STDMETHODIMP Transpose(SAFEARRAY* matrix, SAFEARRAY** transposed) override;
    STDMETHODIMP Kind(VARIANT value, LONG* kind, VARIANT* same) override;
    STDMETHODIMP Row(SAFEARRAY** row) override;
    STDMETHODIMP Mirror(SAFEARRAY* values, SAFEARRAY** same) override;
    STDMETHODIMP Spell(VARIANT value, BSTR* spelled) override;
};

}  // namespace quenby::samples
