#include "tabulator.h"

#include <vector>

namespace quenby::samples {

namespace {

// The elements of an array of doubles, however many dimensions it has.
HRESULT Elements(SAFEARRAY* values, double** data, ULONG* count) {
    *count = 0;
    if (!values) return E_INVALIDARG;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(values, &vt)) || vt != VT_R8) return DISP_E_TYPEMISMATCH;
    ULONG total = 1;
    for (UINT d = 1; d <= SafeArrayGetDim(values); ++d) {
        LONG lower = 0, upper = 0;
        SafeArrayGetLBound(values, d, &lower);
        SafeArrayGetUBound(values, d, &upper);
        total *= static_cast<ULONG>(upper - lower + 1);
    }
    *count = total;
    return SafeArrayAccessData(values, reinterpret_cast<void**>(data));
}

}  // namespace

STDMETHODIMP TabulatorObject::Total(SAFEARRAY* values, double* amount) {
    if (!amount) return E_POINTER;
    *amount = 0;
    double* data = nullptr;
    ULONG count = 0;
    HRESULT hr = Elements(values, &data, &count);
    if (FAILED(hr)) return hr;
    for (ULONG i = 0; i < count; ++i) *amount += data[i];
    return SafeArrayUnaccessData(values);
}

STDMETHODIMP TabulatorObject::Scale(SAFEARRAY* values, double factor, SAFEARRAY** scaled) {
    if (!scaled) return E_POINTER;
    *scaled = nullptr;
    if (!values) return E_INVALIDARG;
    HRESULT hr = SafeArrayCopy(values, scaled);
    if (FAILED(hr)) return hr;
    double* data = nullptr;
    ULONG count = 0;
    hr = Elements(*scaled, &data, &count);
    if (SUCCEEDED(hr)) {
        for (ULONG i = 0; i < count; ++i) data[i] *= factor;
        hr = SafeArrayUnaccessData(*scaled);
    }
    if (FAILED(hr)) {
        SafeArrayDestroy(*scaled);
        *scaled = nullptr;
    }
    return hr;
}

STDMETHODIMP TabulatorObject::Transpose(SAFEARRAY* matrix, SAFEARRAY** transposed) {
    if (!transposed) return E_POINTER;
    *transposed = nullptr;
    if (!matrix || SafeArrayGetDim(matrix) != 2) return E_INVALIDARG;
    LONG lower[2], upper[2];
    for (UINT d = 0; d < 2; ++d) {
        SafeArrayGetLBound(matrix, d + 1, &lower[d]);
        SafeArrayGetUBound(matrix, d + 1, &upper[d]);
    }
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(upper[1] - lower[1] + 1), lower[1]},
                                {static_cast<ULONG>(upper[0] - lower[0] + 1), lower[0]}};
    SAFEARRAY* out = SafeArrayCreate(VT_I4, 2, bounds);
    if (!out) return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    for (LONG i = lower[0]; i <= upper[0] && SUCCEEDED(hr); ++i)
        for (LONG j = lower[1]; j <= upper[1] && SUCCEEDED(hr); ++j) {
            LONG from[2] = {i, j}, to[2] = {j, i};
            LONG value = 0;
            hr = SafeArrayGetElement(matrix, from, &value);
            if (SUCCEEDED(hr)) hr = SafeArrayPutElement(out, to, &value);
        }
    if (FAILED(hr)) {
        SafeArrayDestroy(out);
        return hr;
    }
    *transposed = out;
    return S_OK;
}

STDMETHODIMP TabulatorObject::Kind(VARIANT value, LONG* kind, VARIANT* same) {
    if (!kind || !same) return E_POINTER;
    *kind = value.vt;
    VariantInit(same);
    return VariantCopyInd(same, &value);
}

STDMETHODIMP TabulatorObject::Row(SAFEARRAY** row) {
    if (!row) return E_POINTER;
    SAFEARRAYBOUND bound = {6, 0};
    *row = SafeArrayCreate(VT_VARIANT, 1, &bound);
    if (!*row) return E_OUTOFMEMORY;
    VARIANT* cells = nullptr;
    SafeArrayAccessData(*row, reinterpret_cast<void**>(&cells));
    cells[0].vt = VT_BSTR;
    cells[0].bstrVal = SysAllocString(L"total");
    cells[1].vt = VT_I4;
    cells[1].lVal = 42;
    cells[2].vt = VT_R8;
    cells[2].dblVal = 2.5;
    cells[3].vt = VT_BOOL;
    cells[3].boolVal = VARIANT_TRUE;
    cells[4].vt = VT_NULL;
    cells[5].vt = VT_DATE;
    cells[5].date = 36526.75;  // 2000-01-01 18:00
    return SafeArrayUnaccessData(*row);
}

STDMETHODIMP TabulatorObject::Mirror(SAFEARRAY* values, SAFEARRAY** same) {
    if (!same) return E_POINTER;
    *same = nullptr;
    return values ? SafeArrayCopy(values, same) : S_OK;
}

STDMETHODIMP TabulatorObject::Spell(VARIANT value, BSTR* spelled) {
    if (!spelled) return E_POINTER;
    *spelled = nullptr;
    if (value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND) {
        *spelled = SysAllocString(L"(missing)");
        return *spelled ? S_OK : E_OUTOFMEMORY;
    }
    VARIANT s;
    VariantInit(&s);
    HRESULT hr = VariantChangeTypeEx(&s, &value, LOCALE_INVARIANT, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    *spelled = s.bstrVal;  // the string is the caller's now
    return S_OK;
}

}  // namespace quenby::samples
