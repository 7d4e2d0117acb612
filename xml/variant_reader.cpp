#include "variant_reader.h"

#include "automation_text.h"
#include "com_owners.h"
#include "date_text.h"
#include "errors.h"
#include "soap_names.h"
#include "text_conversion.h"
#include "value_text.h"
#include "variant_markup.h"
#include "xml_dom.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace quenby::xml {

namespace {

constexpr int kMostDepth = 32;
// More items than any message of the bridge's sizes holds: a larger count is refused before
// anything is allocated.
constexpr std::size_t kMostItems = 1u << 24;

// The attributes of a value's element that say how to read it.
struct ValueAttributes {
    std::wstring type;  // xsi:type's local name
    bool typed = false;
    bool nil = false;
    std::wstring arrayType;
    bool array = false;
    std::wstring kind;  // COM:vt
    bool hasKind = false;
    std::wstring lowerBounds;
    bool hasLowerBounds = false;
};

// Wide text against an ASCII constant, without converting the constant for each attribute.
bool Is(const std::wstring& text, const char* ascii) {
    std::size_t i = 0;
    for (; ascii[i]; ++i)
        if (i >= text.size() || text[i] != static_cast<unsigned char>(ascii[i])) return false;
    return i == text.size();
}

bool IsXsiNamespace(const std::wstring& uri) {
    return Is(uri, XsiUri) || Is(uri, kXsi2001Uri) || Is(uri, kXsi2000Uri);
}

std::wstring LocalPart(const std::wstring& qualified) {
    const std::size_t colon = qualified.find(L':');
    return colon == std::wstring::npos ? qualified : qualified.substr(colon + 1);
}

// Each attribute by its namespace, as the message's declarations bind its prefix.
ValueAttributes ReadAttributes(IXMLDOMNode* element) {
    ValueAttributes a;
    ComPtr<IXMLDOMNamedNodeMap> map;
    Check(element->get_attributes(map.Put()));
    if (!map) return a;
    long count = 0;
    Check(map->get_length(&count));
    for (long i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> attribute;
        Check(map->get_item(i, attribute.Put()));
        if (!attribute) continue;
        const std::wstring ns = NamespaceUri(attribute.Get());
        const std::wstring name = BaseName(attribute.Get());
        const std::wstring value = NodeValue(attribute.Get());
        if (IsXsiNamespace(ns)) {
            if (name == L"type") {
                a.type = LocalPart(value);
                a.typed = true;
            } else if (name == L"nil" || name == L"null") {
                a.nil = value == L"true" || value == L"1";
            }
        } else if (Is(ns, SoapEncodingUri) && name == L"arrayType") {
            a.arrayType = value;
            a.array = true;
        } else if (Is(ns, ComUri) && Is(name, kComKindAttribute)) {
            a.kind = value;
            a.hasKind = true;
        } else if (Is(ns, ComUri) && Is(name, kComLowerBoundsAttribute)) {
            a.lowerBounds = value;
            a.hasLowerBounds = true;
        }
    }
    // An array typed only by xsi:type has its size from its items.
    if (a.typed && a.type == L"Array" && !a.array) {
        a.array = true;
        a.arrayType = L"xsd:anyType[]";
    }
    return a;
}

// The kind an XML Schema type's local name reads as; VT_EMPTY for none.
VARTYPE KindOfXsdType(const std::wstring& name) {
    static const struct {
        const wchar_t* name;
        VARTYPE kind;
    } kinds[] = {
        {L"byte", VT_I1},           {L"unsignedByte", VT_UI1}, {L"short", VT_I2},
        {L"unsignedShort", VT_UI2}, {L"int", VT_I4},           {L"unsignedInt", VT_UI4},
        {L"long", VT_I8},           {L"unsignedLong", VT_UI8}, {L"float", VT_R4},
        {L"double", VT_R8},         {L"boolean", VT_BOOL},     {L"string", VT_BSTR},
        {L"decimal", VT_DECIMAL},   {L"dateTime", VT_DATE},
    };
    for (const auto& k : kinds)
        if (name == k.name) return k.kind;
    return VT_EMPTY;
}

// The type's kind, refined by COM:vt where the type stands for more than one; VT_EMPTY when
// the two do not agree.
VARTYPE KindOf(const std::wstring& type, const ValueAttributes& a) {
    const VARTYPE named = KindOfXsdType(type);
    if (!a.hasKind) return named;
    const auto vt = static_cast<VARTYPE>(TextToInt32(WideToAnsi(a.kind)));
    const char* xsd = XsdTypeOf(vt);
    if (!xsd || (named != VT_EMPTY && !Is(type, xsd))) return VT_EMPTY;
    return vt;
}

template <class T>
void Store(void* cell, T value) {
    std::memcpy(cell, &value, sizeof(T));
}

// "1,-2": as many integers as there are dimensions.
bool ReadIntegers(const std::wstring& text, std::vector<long>& out) {
    out.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(L',', start);
        const std::wstring part = text.substr(start, comma - start);
        wchar_t* end = nullptr;
        const long value = std::wcstol(part.c_str(), &end, 10);
        if (part.empty() || !end || *end != L'\0') return false;
        out.push_back(value);
        if (comma == std::wstring::npos) return true;
        start = comma + 1;
    }
}

bool IsAnyType(const std::wstring& name) { return name == L"anyType" || name == L"ur-type"; }

std::vector<ComPtr<IXMLDOMNode>> Items(IXMLDOMNode* element) {
    std::vector<ComPtr<IXMLDOMNode>> items;
    for (ComPtr<IXMLDOMNode> child = FirstChild(element); child; child = NextSibling(child.Get()))
        if (IsElement(child.Get())) items.push_back(child);
    return items;
}

HRESULT ReadVariantAt(IXMLDOMNode* element, VARTYPE untypedKind, VARIANT* out, int depth);

// The array an element carries, of `declared` elements, or of the kind its arrayType names
// when `declared` is VT_EMPTY (an array in a VARIANT).
HRESULT ReadArrayAt(IXMLDOMNode* element, const ValueAttributes& a, VARTYPE declared,
                    SAFEARRAY** out, int depth) {
    *out = nullptr;
    if (depth > kMostDepth) return E_INVALIDARG;
    const std::wstring& at = a.arrayType;
    const std::size_t open = at.find(L'[');
    if (open == std::wstring::npos || at.back() != L']' ||
        at.find(L'[', open + 1) != std::wstring::npos)
        return E_INVALIDARG;  // no size, or an array of arrays
    const std::wstring itemType = LocalPart(at.substr(0, open));
    VARTYPE kind = declared;
    if (kind == VT_EMPTY) kind = IsAnyType(itemType) ? VARTYPE{VT_VARIANT} : KindOf(itemType, a);
    if (kind == VT_EMPTY) return E_INVALIDARG;
    if (a.nil) return S_OK;

    const std::vector<ComPtr<IXMLDOMNode>> items = Items(element);
    const std::wstring sizes = at.substr(open + 1, at.size() - open - 2);
    std::vector<long> count;
    if (sizes.empty())
        count.push_back(static_cast<long>(items.size()));
    else if (!ReadIntegers(sizes, count))
        return E_INVALIDARG;
    std::size_t total = 1;
    for (long c : count) {
        if (c < 0 || (c > 0 && total > kMostItems / static_cast<std::size_t>(c)))
            return E_INVALIDARG;
        total *= static_cast<std::size_t>(c);
    }
    if (total != items.size()) return E_INVALIDARG;
    std::vector<long> lower(count.size(), 0);
    if (a.hasLowerBounds && (!ReadIntegers(a.lowerBounds, lower) || lower.size() != count.size()))
        return E_INVALIDARG;

    std::vector<SAFEARRAYBOUND> bounds(count.size());
    for (std::size_t d = 0; d < count.size(); ++d)
        bounds[d] = {static_cast<ULONG>(count[d]), lower[d]};
    SAFEARRAY* array = SafeArrayCreate(kind, static_cast<UINT>(bounds.size()), bounds.data());
    if (!array) return E_OUTOFMEMORY;
    if (total == 0) {
        *out = array;
        return S_OK;
    }
    // Items come with the last index fastest; dimension 1 is the fastest in memory.
    std::vector<std::size_t> stride(count.size());
    for (std::size_t d = 0, s = 1; d < count.size(); ++d) {
        stride[d] = s;
        s *= static_cast<std::size_t>(count[d]);
    }
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(array, &data);
    if (SUCCEEDED(hr)) {
        auto* base = static_cast<unsigned char*>(data);
        std::vector<long> index(count.size(), 0);
        // Items without a type of their own in an array of a scalar kind are of that kind.
        for (std::size_t n = 0; n < total && SUCCEEDED(hr); ++n) {
            std::size_t cell = 0;
            for (std::size_t d = 0; d < count.size(); ++d)
                cell += static_cast<std::size_t>(index[d]) * stride[d];
            void* p = base + cell * array->cbElements;
            IXMLDOMNode* item = items[n].Get();
            if (kind == VT_VARIANT) {
                const VARTYPE untyped =
                    declared == VT_EMPTY ? KindOfXsdType(itemType) : VARTYPE{VT_EMPTY};
                hr = ReadVariantAt(item, untyped, static_cast<VARIANT*>(p), depth + 1);
            } else if (!ScalarFromText(kind, kind == VT_BSTR ? TypedValue(item) : Text(item), p)) {
                hr = E_INVALIDARG;
            } else {
                RestoreNanBits(item, kind, p);
            }
            for (std::size_t d = count.size(); d-- > 0;) {
                if (++index[d] < count[d]) break;
                index[d] = 0;
            }
        }
        SafeArrayUnaccessData(array);
    }
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    *out = array;
    return S_OK;
}

HRESULT ReadVariantAt(IXMLDOMNode* element, VARTYPE untypedKind, VARIANT* out, int depth) {
    if (!element || !out) return E_POINTER;
    if (depth > kMostDepth) return E_INVALIDARG;
    try {
        const ValueAttributes a = ReadAttributes(element);
        if (a.array) {
            SAFEARRAY* array = nullptr;
            HRESULT hr = ReadArrayAt(element, a, VT_EMPTY, &array, depth);
            if (FAILED(hr)) return hr;
            VARTYPE kind = VT_EMPTY;
            if (array) {
                hr = SafeArrayGetVartype(array, &kind);
                if (FAILED(hr)) {
                    SafeArrayDestroy(array);
                    return hr;
                }
            } else {
                // A nil array keeps its kind: read it again for the kind alone.
                const std::wstring& at = a.arrayType;
                const std::wstring itemType = LocalPart(at.substr(0, at.find(L'[')));
                kind = IsAnyType(itemType) ? VARTYPE{VT_VARIANT} : KindOf(itemType, a);
            }
            out->vt = static_cast<VARTYPE>(VT_ARRAY | kind);
            out->parray = array;
            return S_OK;
        }
        if (a.nil) {
            out->vt = VT_NULL;
            return S_OK;
        }
        VARTYPE kind = VT_EMPTY;
        if (a.typed && a.type != L"anyType")
            kind = KindOf(a.type, a);
        else if (a.hasKind)
            kind = KindOf(std::wstring(), a);
        else if (untypedKind != VT_EMPTY)
            kind = untypedKind;
        const std::wstring text = TypedValue(element);
        if (kind == VT_EMPTY) {
            if (a.typed || a.hasKind) return E_INVALIDARG;
            // Untyped: nothing is VT_EMPTY, text a string.
            if (text.empty() && Items(element).empty()) return S_OK;
            if (!Items(element).empty()) return E_INVALIDARG;
            kind = VT_BSTR;
        }
        VARIANT value;
        VariantInit(&value);
        void* cell = kind == VT_DECIMAL ? static_cast<void*>(&value.decVal)
                                        : static_cast<void*>(&value.llVal);
        if (!ScalarFromText(kind, text, cell)) return E_INVALIDARG;
        RestoreNanBits(element, kind, cell);
        value.vt = kind;  // after the DECIMAL, whose first field it shares
        *out = value;
        return S_OK;
    } catch (const HResultError& e) {
        return e.hr();
    }
}

}  // namespace

namespace {

// A number's text as the C runtime reads it; a character beyond ASCII is none of a number's.
std::string NumberText(const std::wstring& text) {
    std::string t(text.size(), '?');
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] < 0x80) t[i] = static_cast<char>(text[i]);
    return t;
}

// A plain decimal read at once (correctly rounded, as the C runtime's reading is); any other
// form, with blanks, a sign, an exponent's other spellings or a name, the C runtime's way.
template <class T>
T ReadFloating(const std::string& t, T (*slow)(const std::string&)) {
    T value{};
    const char* end = t.data() + t.size();
    if (!t.empty() && ((t[0] >= '0' && t[0] <= '9') || t[0] == '-' || t[0] == '.')) {
        const auto r = std::from_chars(t.data(), end, value);
        if (r.ec == std::errc() && r.ptr == end && !std::isnan(value)) return value;
    }
    return slow(t);
}

}  // namespace

bool ScalarFromText(VARTYPE kind, const std::wstring& text, void* cell) {
    const std::string t = kind == VT_BSTR ? std::string() : NumberText(text);
    switch (kind) {
        case VT_I1:
        case VT_UI1:
            Store(cell, static_cast<unsigned char>(TextToUInt64Bits(t)));
            return true;
        case VT_I2:
        case VT_UI2:
            Store(cell, static_cast<unsigned short>(TextToUInt64Bits(t)));
            return true;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
            Store(cell, static_cast<unsigned>(TextToUInt64Bits(t)));
            return true;
        case VT_I8:
        case VT_UI8:
            Store(cell, TextToUInt64Bits(t));
            return true;
        case VT_R4:
            Store(cell, ReadFloating<float>(t, quenby::TextToFloat));
            return true;
        case VT_R8:
            Store(cell, ReadFloating<double>(t, quenby::TextToDouble));
            return true;
        case VT_BOOL:
            Store(cell, static_cast<VARIANT_BOOL>(TextToBool(t) ? VARIANT_TRUE : VARIANT_FALSE));
            return true;
        case VT_CY: {
            long long v = 0;
            if (!TextToCurrency(t, v)) return false;
            Store(cell, v);
            return true;
        }
        case VT_DATE: {
            double v = 0;
            if (!TextToDate(t, v)) return false;
            Store(cell, v);
            return true;
        }
        case VT_DECIMAL: {
            DecimalValue d;
            if (!TextToDecimal(t, d)) return false;
            DECIMAL out{};
            out.sign = d.negative ? DECIMAL_NEG : 0;
            out.scale = d.scale;
            out.Hi32 = d.high;
            out.Lo64 = d.low;
            Store(cell, out);
            return true;
        }
        case VT_BSTR: {
            BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            if (!b) return false;
            Store(cell, b);
            return true;
        }
        default:
            return false;
    }
}

void RestoreNanBits(IXMLDOMNode* element, VARTYPE kind, void* cell) {
    if (kind != VT_R4 && kind != VT_R8) return;
    // Only a NaN looks further: the attribute map is not made for other numbers.
    if (kind == VT_R4 ? !std::isnan(*static_cast<const float*>(cell))
                      : !std::isnan(*static_cast<const double*>(cell)))
        return;
    ComPtr<IXMLDOMNamedNodeMap> map;
    if (FAILED(element->get_attributes(map.Put())) || !map) return;
    Bstr name(AnsiToWide(kComBitsAttribute));
    Bstr uri(AnsiToWide(ComUri));
    ComPtr<IXMLDOMNode> attribute;
    if (map->getQualifiedItem(name.Get(), uri.Get(), attribute.Put()) != S_OK || !attribute) return;
    const std::string hex = WideToAnsi(NodeValue(attribute.Get()));
    if (kind == VT_R4)
        RestoreFloatNanBits(hex, static_cast<float*>(cell));
    else
        RestoreDoubleNanBits(hex, static_cast<double*>(cell));
}

HRESULT ReadVariant(IXMLDOMNode* element, VARIANT* out) {
    if (!out) return E_POINTER;
    return ReadVariantAt(element, VT_EMPTY, out, 0);
}

HRESULT ReadSafeArray(IXMLDOMNode* element, VARTYPE elementKind, SAFEARRAY** out) {
    if (!element || !out) return E_POINTER;
    try {
        ValueAttributes a = ReadAttributes(element);
        // A bare nil is the null array; items without an arrayType, as some SOAP libraries
        // send an array whose type the signature fixes, one dimension of as many.
        if (!a.array) {
            if (a.typed && !a.nil) return E_INVALIDARG;
            if (!a.nil && Items(element).empty() &&
                TypedValue(element).find_first_not_of(L" \t\r\n") != std::wstring::npos)
                return E_INVALIDARG;  // text, not items
            a.arrayType = L"xsd:anyType[]";
        }
        return ReadArrayAt(element, a, elementKind, out, 0);
    } catch (const HResultError& e) {
        return e.hr();
    }
}

}  // namespace quenby::xml
