/*
 * Turns a VARIANT or SAFEARRAY into the attributes and inner text of an XML element. The public
 * entry points start two mutually recursive functions at depth 0: VariantMarkupAt follows
 * references and hands arrays to SafeArrayMarkupAt, which calls back for each VARIANT item.
 * Scalars of both end in ScalarMarkup, with XsdTypeOf naming their type. ElementMarkup then joins
 * attributes and inner text into one element. After a failure the output may be partly filled, so
 * callers must check the HRESULT before using it.
 */
#include "variant_markup.h"

#include "automation_text.h"
#include "date_text.h"
#include "text_conversion.h"
#include "value_text.h"

#include <cstdio>
#include <cstring>

namespace quenby {

namespace {

// Nested arrays and references deeper than this are refused rather than followed.
constexpr int kMostDepth = 32;

// Copies the bytes instead of casting the pointer, so a cell can be read as a type other than its
// declared one, such as a CY as a long long, without breaking aliasing or alignment rules.
template <class T>
T CellValue(const void* cell) {
    T v;
    std::memcpy(&v, cell, sizeof(T));
    return v;
}

// Puts commas between values only: 2 and 3 give "2,3", a single 2 gives "2".
std::string Joined(const std::vector<long>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += Int64Text(values[i]);
    }
    return out;
}

// Declared ahead because arrays of VARIANT recurse into it. Array and item each cost a level, so
// starting from VariantMarkup 16 arrays can nest: the innermost sits at depth 31 and its items at
// 32.
HRESULT VariantMarkupAt(const VARIANT& value, ValueMarkup& out, int depth);

// The bytes an element of the kind takes in an array; 0 for a kind no array carries.
ULONG ElementBytes(VARTYPE kind) {
    switch (kind) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
        // A BSTR is a pointer, counted here at its 32-bit size.
        case VT_BSTR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        case VT_DECIMAL:
            return sizeof(DECIMAL);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

// The bits of a float or double NaN that plain "NaN" does not give back; empty otherwise.
std::string NanBitsOf(VARTYPE kind, const void* cell) {
    if (kind == VT_R4) return FloatNanBits(static_cast<const float*>(cell));
    if (kind == VT_R8) return DoubleNanBits(static_cast<const double*>(cell));
    return std::string();
}

// Builds the text that ElementMarkup would give for one item, without filling a ValueMarkup per
// cell. The literals must stay in step with kArrayItemName and with QualifiedName for ComBits.
void AppendItem(std::string& out, const std::string& inside, const std::string& nanBits) {
    if (!nanBits.empty()) {
        out += "<item COM:bits=\"";
        out += nanBits;
        out += "\">";
        out += inside;
        out += "</item>";
        return;
    }
    if (inside.empty()) {
        out += "<item />";
        return;
    }
    out += "<item>";
    out += inside;
    out += "</item>";
}

// Works in three stages: check the element kind, describe the shape in attributes, then walk the
// cells. The kind is checked before the null test, so a null array of a kind not carried is still
// refused.
HRESULT SafeArrayMarkupAt(SAFEARRAY* array, VARTYPE element, ValueMarkup& out, int depth) {
    out = ValueMarkup();
    bool needsKind = false;
    // XsdTypeOf has no name for VT_VARIANT, so the array case supplies it here.
    const char* type = element == VT_VARIANT ? "anyType" : XsdTypeOf(element, &needsKind);
    if (!type || ElementBytes(element) == 0 || depth > kMostDepth) return E_INVALIDARG;
    const std::string typeName = std::string(kXsdPrefix) + ":" + type;
    if (needsKind) out.attributes.push_back({WireAttribute::Name::ComKind, Int64Text(element)});
    // A null array has no dimensions to state, so its brackets stay empty, as in "xsd:int[]".
    if (!array) {
        out.attributes.push_back({WireAttribute::Name::XsiNil, "true"});
        out.attributes.push_back({WireAttribute::Name::ArrayType, typeName + "[]"});
        return S_OK;
    }
    VARTYPE actual = VT_EMPTY;
    // Cells are stepped by cbElements but read at the width of the element kind, so the two must
    // agree or reads would run past a cell. The stored kind is compared only when the array can
    // report one; VT_INT and VT_UINT also accept their VT_I4 and VT_UI4 twins.
    if (array->cbElements != ElementBytes(element) ||
        (SUCCEEDED(SafeArrayGetVartype(array, &actual)) && actual != element &&
         !(element == VT_INT && actual == VT_I4) && !(element == VT_UINT && actual == VT_UI4)))
        return E_INVALIDARG;
    const UINT dims = SafeArrayGetDim(array);
    if (dims == 0) return E_INVALIDARG;
    // Dimension 1 (the leftmost index) varies fastest in the array's memory; on the wire the
    // last one does.
    std::vector<long> lower(dims), count(dims);
    // How many cells apart two neighbours along a dimension lie. Counts of 2 and 3 give strides 1
    // and 2 and a total of 6, so zero-based position (1,2) is cell 1*1 + 2*2 = 5.
    std::vector<std::size_t> stride(dims);
    std::size_t total = 1;
    bool offset = false;
    for (UINT d = 0; d < dims; ++d) {
        LONG lb = 0, ub = 0;
        if (FAILED(SafeArrayGetLBound(array, d + 1, &lb)) ||
            FAILED(SafeArrayGetUBound(array, d + 1, &ub)))
            return E_INVALIDARG;
        lower[d] = lb;
        // Bounds are inclusive: 1 to 3 holds 3 elements, and 0 to -1 holds none, which is a valid
        // empty dimension.
        count[d] = ub - lb + 1;
        if (count[d] < 0) return E_INVALIDARG;
        stride[d] = total;
        total *= static_cast<std::size_t>(count[d]);
        offset = offset || lb != 0;
    }
    out.attributes.push_back({WireAttribute::Name::XsiType, "SOAP-ENC:Array"});
    out.attributes.push_back(
        {WireAttribute::Name::ArrayType, typeName + "[" + Joined(count) + "]"});
    // One bound other than 0 is enough to write them all, so the list matches the dimensions one
    // for one.
    if (offset) out.attributes.push_back({WireAttribute::Name::ComLowerBounds, Joined(lower)});
    if (total == 0) return S_OK;

    void* data = nullptr;
    // This locks the array. From here on failures are kept in hr and end the loop rather than
    // returning, so that the unlock below still runs.
    HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) return hr;
    const auto* base = static_cast<const unsigned char*>(data);
    std::vector<long> at(dims, 0);  // zero-based, the last fastest
    std::string item;
    for (std::size_t n = 0; n < total && SUCCEEDED(hr); ++n) {
        std::size_t cell = 0;
        for (UINT d = 0; d < dims; ++d) cell += static_cast<std::size_t>(at[d]) * stride[d];
        const void* p = base + cell * array->cbElements;
        if (element == VT_VARIANT) {
            ValueMarkup inner;
            // Each item carries its own type, as the cells of one array may hold different kinds.
            hr = VariantMarkupAt(*static_cast<const VARIANT*>(p), inner, depth + 1);
            if (SUCCEEDED(hr)) out.inside += ElementMarkup(kArrayItemName, inner);
        } else if (ScalarMarkup(element, p, item)) {
            AppendItem(out.inside, item, NanBitsOf(element, p));
        } else {
            hr = E_INVALIDARG;
        }
        // Counts up like an odometer from the last index: with counts 2 and 3 the positions run
        // (0,0), (0,1), (0,2), (1,0). After the final cell all indexes wrap to 0, and n ends the
        // loop.
        for (UINT d = dims; d-- > 0;) {
            if (++at[d] < count[d]) break;
            at[d] = 0;
        }
    }
    SafeArrayUnaccessData(array);
    return hr;
}

HRESULT VariantMarkupAt(const VARIANT& value, ValueMarkup& out, int depth) {
    out = ValueMarkup();
    if (depth > kMostDepth) return E_INVALIDARG;
    VARTYPE vt = value.vt;
    // The union's members share one address, so this serves the other scalar kinds. A DECIMAL
    // instead overlays the whole VARIANT, vt included, and so begins at a different address.
    const void* cell = &value.llVal;
    if (vt == VT_DECIMAL) cell = &value.decVal;
    if (vt & VT_BYREF) {
        // With the flag removed, the code below treats a referenced scalar like a direct one; only
        // the cell address differs.
        vt &= static_cast<VARTYPE>(~VT_BYREF);
        if (!value.byref) return E_INVALIDARG;
        // The added depth also ends the recursion for a VARIANT that refers to itself.
        if (vt == VT_VARIANT) return VariantMarkupAt(*value.pvarVal, out, depth + 1);
        // The reference itself is not null here, but the array pointer it leads to may be, and is
        // then written nil.
        if (vt & VT_ARRAY)
            return SafeArrayMarkupAt(*value.pparray, vt & VT_TYPEMASK, out, depth + 1);
        cell = value.byref;
    }
    if (vt & VT_ARRAY) {
        // Refuses further flags, such as VT_VECTOR, which the mask on the next line would silently
        // drop.
        if (vt & ~(VT_ARRAY | VT_TYPEMASK)) return E_INVALIDARG;
        return SafeArrayMarkupAt(value.parray, vt & VT_TYPEMASK, out, depth + 1);
    }
    // An empty VARIANT has neither attributes nor inner text, which tells it apart from VT_NULL
    // with its nil mark and from an empty string with its type.
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_NULL) {
        out.attributes.push_back({WireAttribute::Name::XsiNil, "true"});
        return S_OK;
    }
    bool needsKind = false;
    const char* type = XsdTypeOf(vt, &needsKind);
    // A bare VT_VARIANT ends here too, having no type name; it is valid only behind a reference or
    // as an array's element kind.
    if (!type || !ScalarMarkup(vt, cell, out.inside)) return E_INVALIDARG;
    out.attributes.push_back({WireAttribute::Name::XsiType, std::string(kXsdPrefix) + ":" + type});
    if (needsKind) out.attributes.push_back({WireAttribute::Name::ComKind, Int64Text(vt)});
    std::string bits = NanBitsOf(vt, cell);
    if (!bits.empty()) out.attributes.push_back({WireAttribute::Name::ComBits, std::move(bits)});
    return S_OK;
}

}  // namespace

const char* QualifiedName(WireAttribute::Name name) {
    switch (name) {
        case WireAttribute::Name::XsiType:
            return "xsi:type";
        case WireAttribute::Name::XsiNil:
            return "xsi:nil";
        case WireAttribute::Name::ArrayType:
            return "SOAP-ENC:arrayType";
        case WireAttribute::Name::ComKind:
            return "COM:vt";
        case WireAttribute::Name::ComLowerBounds:
            return "COM:lowerBounds";
        case WireAttribute::Name::ComBits:
            return "COM:bits";
    }
    return "";
}

// Where kinds share a name, the unflagged one is what the name means by itself: "int" alone is
// VT_I4, while VT_ERROR adds COM:vt="10". The flag is written on every call that passes a pointer,
// even when the result is null.
const char* XsdTypeOf(VARTYPE kind, bool* needsKind) {
    if (needsKind)
        *needsKind = kind == VT_INT || kind == VT_UINT || kind == VT_CY || kind == VT_ERROR;
    switch (kind) {
        case VT_I1:
            return "byte";
        case VT_UI1:
            return "unsignedByte";
        case VT_I2:
            return "short";
        case VT_UI2:
            return "unsignedShort";
        case VT_I4:
        case VT_INT:
        case VT_ERROR:
            return "int";
        case VT_UI4:
        case VT_UINT:
            return "unsignedInt";
        case VT_I8:
            return "long";
        case VT_UI8:
            return "unsignedLong";
        case VT_R4:
            return "float";
        case VT_R8:
            return "double";
        case VT_BOOL:
            return "boolean";
        case VT_BSTR:
            return "string";
        case VT_CY:
        case VT_DECIMAL:
            return "decimal";
        case VT_DATE:
            return "dateTime";
        default:
            return nullptr;
    }
}

// The cell must hold at least the width of the kind, since nothing here can check it. Callers
// should use out only after true.
bool ScalarMarkup(VARTYPE kind, const void* cell, std::string& out) {
    switch (kind) {
        case VT_I1:
            out = Int64Text(CellValue<signed char>(cell));
            return true;
        case VT_UI1:
            out = UInt64Text(CellValue<unsigned char>(cell));
            return true;
        case VT_I2:
            out = Int64Text(CellValue<short>(cell));
            return true;
        case VT_UI2:
            out = UInt64Text(CellValue<unsigned short>(cell));
            return true;
        case VT_I4:
        case VT_INT:
        case VT_ERROR:
            out = Int64Text(CellValue<int>(cell));
            return true;
        case VT_UI4:
        case VT_UINT:
            out = UInt64Text(CellValue<unsigned>(cell));
            return true;
        case VT_I8:
            out = Int64Text(CellValue<long long>(cell));
            return true;
        case VT_UI8:
            out = UInt64Text(CellValue<unsigned long long>(cell));
            return true;
        case VT_R4:
            out = FloatText(CellValue<float>(cell));
            return true;
        case VT_R8:
            out = DoubleText(CellValue<double>(cell));
            return true;
        case VT_BOOL:
            // Any nonzero value counts as true, not just VARIANT_TRUE, which is -1.
            out = BoolText(CellValue<VARIANT_BOOL>(cell) != VARIANT_FALSE);
            return true;
        case VT_CY:
            // A CY is a 64-bit count of ten-thousandths, so 1.25 arrives here as 12500.
            out = CurrencyText(CellValue<long long>(cell));
            return true;
        case VT_DATE:
            return DateText(CellValue<double>(cell), out);
        case VT_DECIMAL: {
            const DECIMAL d = CellValue<DECIMAL>(cell);
            if (d.scale > 28) return false;
            out = DecimalText({(d.sign & DECIMAL_NEG) != 0, d.scale, d.Hi32, d.Lo64});
            return true;
        }
        case VT_BSTR: {
            const BSTR b = CellValue<BSTR>(cell);
            // A null BSTR is by convention an empty string. SysStringLen counts embedded null
            // characters as well, and IsXmlText then refuses the string because of them.
            const std::size_t length = b ? SysStringLen(b) : 0;
            if (!IsXmlText(b, length)) return false;
            out = length ? EscapeCharacterData(WideToAnsi(b, static_cast<int>(length), CP_UTF8))
                         : std::string();
            return true;
        }
        default:
            return false;
    }
}

HRESULT VariantMarkup(const VARIANT& value, ValueMarkup& out) {
    return VariantMarkupAt(value, out, 0);
}

HRESULT SafeArrayMarkup(SAFEARRAY* array, VARTYPE element, ValueMarkup& out) {
    return SafeArrayMarkupAt(array, element, out, 0);
}

// The name goes in unescaped, so it must already be a valid XML name; the inner text must already
// be escaped.
std::string ElementMarkup(const std::string& name, const ValueMarkup& markup) {
    std::string out = "<" + name;
    for (const WireAttribute& a : markup.attributes) {
        out += ' ';
        out += QualifiedName(a.name);
        out += "=\"";
        out += a.value;  // types, numbers and commas: nothing to escape
        out += '"';
    }
    if (markup.inside.empty()) return out + " />";
    out += '>';
    out += markup.inside;
    out += "</" + name + ">";
    return out;
}

}  // namespace quenby
