#include "ledger.h"

#include <cstdint>

namespace quenby::samples {

namespace {

CriticalSection g_ownerLock;
// Never destroyed: it holds only memory of this module, which goes with the process.
auto& g_owner = *new std::wstring(L"nobody");

}  // namespace

STDMETHODIMP LedgerObject::IsCredit(CY amount, VARIANT_BOOL* credit) {
    if (!credit) return E_POINTER;
    *credit = amount.int64 > 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP LedgerObject::AddMoney(CY a, CY b, CY* sum) {
    if (!sum) return E_POINTER;
    sum->int64 = 0;  // an [out] value is defined on failure too
    // Exact to the ten-thousandth: the platform's own addition goes through a double.
    if ((b.int64 > 0 && a.int64 > INT64_MAX - b.int64) ||
        (b.int64 < 0 && a.int64 < INT64_MIN - b.int64))
        return DISP_E_OVERFLOW;
    sum->int64 = a.int64 + b.int64;
    return S_OK;
}

STDMETHODIMP LedgerObject::Negate(DECIMAL value, DECIMAL* negated) {
    if (!negated) return E_POINTER;
    *negated = value;
    negated->sign ^= DECIMAL_NEG;
    return S_OK;
}

STDMETHODIMP LedgerObject::Shift(hyper value, BYTE bits, hyper* shifted) {
    if (!shifted) return E_POINTER;
    if (bits > 63) return E_INVALIDARG;
    *shifted = static_cast<hyper>(static_cast<MIDL_uhyper>(value) << bits);
    return S_OK;
}

STDMETHODIMP LedgerObject::Wrap(MIDL_uhyper* counter, CHAR step) {
    if (!counter) return E_POINTER;
    *counter += static_cast<MIDL_uhyper>(static_cast<hyper>(step));
    return S_OK;
}

STDMETHODIMP LedgerObject::Failed(SCODE code, VARIANT_BOOL* failed) {
    if (!failed) return E_POINTER;
    *failed = FAILED(code) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP LedgerObject::NextDay(DATE day, DATE* next) {
    if (!next) return E_POINTER;
    // Before 1899-12-30 a DATE counts its time of day away from 0: adding a day there would
    // move the time too.
    if (day < 0) return E_INVALIDARG;
    *next = day + 1;
    return S_OK;
}

STDMETHODIMP LedgerObject::get_Owner(BSTR* name) {
    if (!name) return E_POINTER;
    Lock guard(g_ownerLock);
    *name = SysAllocStringLen(g_owner.data(), static_cast<UINT>(g_owner.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP LedgerObject::put_Owner(BSTR name) {
    Lock guard(g_ownerLock);
    g_owner.assign(name ? name : L"", name ? SysStringLen(name) : 0);
    return S_OK;
}

}  // namespace quenby::samples
