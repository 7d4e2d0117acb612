// A VARIANT or SAFEARRAY as text that tells apart every difference the bridge must keep:
// the kind, every byte of a scalar, a string's UTF-16 units, an array's element kind,
// dimensions with their bounds and each element by its indices. A reference is described as
// what it refers to.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quenby::test {

inline std::wstring DescribeBytes(const void* p, std::size_t n) {
    std::wstring out;
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        wchar_t two[3];
        std::swprintf(two, 3, L"%02x", b[i]);
        out += two;
    }
    return out;
}

inline std::wstring DescribeNumber(long long v) { return std::to_wstring(v); }

std::wstring DescribeVariant(const VARIANT& v);

inline std::wstring DescribeCell(VARTYPE kind, const void* cell) {
    switch (kind) {
        case VT_BSTR: {
            BSTR b = *static_cast<const BSTR*>(cell);
            return L"\"" + DescribeBytes(b, b ? SysStringByteLen(b) : 0) + L"\"";
        }
        case VT_VARIANT:
            return DescribeVariant(*static_cast<const VARIANT*>(cell));
        case VT_I1:
        case VT_UI1:
            return DescribeBytes(cell, 1);
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return DescribeBytes(cell, 2);
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return DescribeBytes(cell, 8);
        case VT_DECIMAL: {
            DECIMAL d = *static_cast<const DECIMAL*>(cell);
            d.wReserved = 0;  // a VARIANT's type field where the DECIMAL stands in one
            return DescribeBytes(&d, sizeof(d));
        }
        default:
            return DescribeBytes(cell, 4);
    }
}

// "null" and the element kind, or the element kind, each dimension's lower bound and count, and the
// elements by their indices, the first index fastest.
inline std::wstring DescribeArray(SAFEARRAY* a, VARTYPE kind) {
    if (!a) return L"null " + DescribeNumber(kind);
    std::wstring out = L"array " + DescribeNumber(kind) + L" [";
    const UINT dims = SafeArrayGetDim(a);
    std::vector<LONG> lower(dims), upper(dims);
    for (UINT d = 0; d < dims; ++d) {
        SafeArrayGetLBound(a, d + 1, &lower[d]);
        SafeArrayGetUBound(a, d + 1, &upper[d]);
        out += (d ? L"," : L"") + DescribeNumber(lower[d]) + L":" +
               DescribeNumber(upper[d] - lower[d] + 1);
    }
    out += L"]";
    std::vector<LONG> at = lower;
    for (;;) {
        for (UINT d = 0; d < dims; ++d)
            if (at[d] > upper[d]) return out;  // an empty dimension
        void* p = nullptr;
        if (FAILED(SafeArrayPtrOfIndex(a, at.data(), &p))) return out + L" bad index";
        out += L" (";
        for (UINT d = 0; d < dims; ++d) out += (d ? L"," : L"") + DescribeNumber(at[d]);
        out += L")=" + DescribeCell(kind, p);
        UINT d = 0;
        for (; d < dims; ++d) {
            if (++at[d] <= upper[d]) break;
            at[d] = lower[d];
        }
        if (d == dims) return out;
    }
}

inline std::wstring DescribeVariant(const VARIANT& v) {
    VARTYPE vt = v.vt;
    if (vt & VT_BYREF) {
        vt &= static_cast<VARTYPE>(~VT_BYREF);
        if (vt == VT_VARIANT) return DescribeVariant(*v.pvarVal);
        if (vt & VT_ARRAY) return DescribeArray(*v.pparray, vt & VT_TYPEMASK);
        return DescribeNumber(vt) + L":" + DescribeCell(vt, v.byref);
    }
    if (vt & VT_ARRAY) return DescribeArray(v.parray, vt & VT_TYPEMASK);
    if (vt == VT_EMPTY || vt == VT_NULL) return DescribeNumber(vt);
    return DescribeNumber(vt) + L":" +
           DescribeCell(vt, vt == VT_DECIMAL ? static_cast<const void*>(&v.decVal)
                                             : static_cast<const void*>(&v.llVal));
}

}  // namespace quenby::test
