// A plain COM client of the sample tabulator: it creates the class by CLSID, calls each
// method with VARIANTs and arrays, and prints what came back.
#include "com_owners.h"
#include "sample_objects.h"

#include <cstdio>
#include <string>

using namespace quenby;

namespace {

void Line(const char* call, HRESULT hr, const std::string& result) {
    std::printf("%s -> hr=0x%08lx %s\n", call, static_cast<unsigned long>(hr), result.c_str());
}

// The value as its VARTYPE and its text.
std::string Shown(const VARIANT& v) {
    if (v.vt == VT_NULL) return "null";
    if (v.vt == VT_EMPTY) return "empty";
    Variant text;
    if (FAILED(VariantChangeTypeEx(text.Put(), const_cast<VARIANT*>(&v), LOCALE_INVARIANT, 0,
                                   VT_BSTR)))
        return "vt " + std::to_string(v.vt);
    return "vt " + std::to_string(v.vt) + " " + Bstr(text->bstrVal).Ansi();
}

// Each element with its indices, the first index fastest, and the array's bounds.
std::string Longs(SAFEARRAY* a) {
    if (!a) return "null";
    LONG l1 = 0, u1 = -1, l2 = 0, u2 = -1;
    SafeArrayGetLBound(a, 1, &l1);
    SafeArrayGetUBound(a, 1, &u1);
    SafeArrayGetLBound(a, 2, &l2);
    SafeArrayGetUBound(a, 2, &u2);
    std::string out = "(" + std::to_string(l1) + ".." + std::to_string(u1) + ", " +
                      std::to_string(l2) + ".." + std::to_string(u2) + ")";
    for (LONG j = l2; j <= u2; ++j)
        for (LONG i = l1; i <= u1; ++i) {
            LONG at[] = {i, j}, value = 0;
            SafeArrayGetElement(a, at, &value);
            out +=
                " [" + std::to_string(i) + "," + std::to_string(j) + "]=" + std::to_string(value);
        }
    return out;
}

std::string Doubles(SAFEARRAY* a) {
    if (!a) return "null";
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(a, 1, &lower);
    SafeArrayGetUBound(a, 1, &upper);
    std::string out = "from " + std::to_string(lower) + ":";
    for (LONG i = lower; i <= upper; ++i) {
        double value = 0;
        SafeArrayGetElement(a, &i, &value);
        char buf[32];
        std::snprintf(buf, sizeof buf, " %.17g", value);
        out += buf;
    }
    return out;
}

std::string Variants(SAFEARRAY* a) {
    if (!a) return "null";
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(a, 1, &lower);
    SafeArrayGetUBound(a, 1, &upper);
    std::string out;
    for (LONG i = lower; i <= upper; ++i) {
        Variant v;
        SafeArrayGetElement(a, &i, v.Put());
        out += (i > lower ? "; " : "") + Shown(*v.Get());
    }
    return out;
}

}  // namespace

int main() {
    ComInit com(COINIT_APARTMENTTHREADED);
    ComPtr<ITabulator> t;
    HRESULT hr = CoCreateInstance(CLSID_Tabulator, nullptr, CLSCTX_INPROC_SERVER, IID_ITabulator,
                                  t.PutVoid());
    if (FAILED(hr)) {
        std::printf("CoCreateInstance(Tabulator) -> hr=0x%08lx\n", static_cast<unsigned long>(hr));
        return 1;
    }
    SAFEARRAYBOUND three = {3, 1};
    SAFEARRAY* values = SafeArrayCreate(VT_R8, 1, &three);
    const double numbers[] = {0.1, -2.5, 1e300};
    for (LONG i = 1; i <= 3; ++i)
        SafeArrayPutElement(values, &i, const_cast<double*>(&numbers[i - 1]));
    double total = 0;
    hr = t->Total(values, &total);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", total);
    Line("Total(0.1, -2.5, 1e300), from 1", hr, buf);
    SAFEARRAY* scaled = nullptr;
    hr = t->Scale(values, 3, &scaled);
    Line("Scale(0.1, -2.5, 1e300; 3)", hr, Doubles(scaled));
    SafeArrayDestroy(scaled);
    SafeArrayDestroy(values);

    SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 1}};  // 2 x 3, the second index from 1
    SAFEARRAY* matrix = SafeArrayCreate(VT_I4, 2, bounds);
    for (LONG i = 0; i < 2; ++i)
        for (LONG j = 1; j <= 3; ++j) {
            LONG at[] = {i, j}, value = 10 * i + j;
            SafeArrayPutElement(matrix, at, &value);
        }
    SAFEARRAY* transposed = nullptr;
    hr = t->Transpose(matrix, &transposed);
    Line("Transpose(2 x 3)", hr, Longs(transposed));
    SafeArrayDestroy(transposed);
    SafeArrayDestroy(matrix);

    Variant values4[4];
    values4[0] = Variant::FromLong(-7);
    values4[1] = Variant::FromBstr(L"text");
    values4[2]->vt = VT_CY;
    values4[2]->cyVal.int64 = 15000;
    values4[3]->vt = VT_NULL;
    for (Variant& v : values4) {
        LONG kind = 0;
        Variant same;
        hr = t->Kind(*v.Get(), &kind, same.Put());
        Line(("Kind(" + Shown(*v.Get()) + ")").c_str(), hr,
             std::to_string(kind) + ", " + Shown(*same.Get()));
    }
    SAFEARRAY* row = nullptr;
    hr = t->Row(&row);
    Line("Row()", hr, Variants(row));
    SAFEARRAY* same = nullptr;
    hr = t->Mirror(row, &same);
    Line("Mirror(Row())", hr, Variants(same));
    SafeArrayDestroy(same);
    SafeArrayDestroy(row);
    Variant missing;
    missing->vt = VT_ERROR;
    missing->scode = DISP_E_PARAMNOTFOUND;  // what a compiler passes for a missing argument
    Bstr spelled;
    hr = t->Spell(*missing.Get(), spelled.Put());
    Line("Spell(missing)", hr, "\"" + spelled.Ansi() + "\"");
    return 0;
}
