#include "response_text.h"

#include "automation_text.h"
#include "date_text.h"
#include "errors.h"
#include "soap_names.h"
#include "text_conversion.h"
#include "value_text.h"
#include "variant_markup.h"

#include <cstdio>

namespace quenby::extension {

std::string HResultText(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(hr));
    return buf;
}

std::string ValueText(const ArgumentRecord& record) {
    const VARIANT* v = record.value.Get();
    char buf[16];
    switch (record.kind) {
        // Unsigned values are written as their signed counterparts, as requests carry them.
        case ArgumentKind::Short:
        case ArgumentKind::UShort:
            std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(v->iVal));
            return buf;
        case ArgumentKind::Int:
        case ArgumentKind::UInt:
        case ArgumentKind::Long:
        case ArgumentKind::ULong:
            std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(v->lVal));
            return buf;
        case ArgumentKind::Float:
            return FloatText(v->fltVal);
        case ArgumentKind::Double:
            return DoubleText(v->dblVal);
        case ArgumentKind::String: {
            if (!v->bstrVal) return std::string();
            const int length = static_cast<int>(SysStringLen(v->bstrVal));
            if (!IsXmlText(v->bstrVal, static_cast<std::size_t>(length)))
                throw HResultError(E_INVALIDARG);
            // UTF-8 keeps every character the method returned; the reply is UTF-8 too.
            return EscapeCharacterData(WideToAnsi(v->bstrVal, length, CP_UTF8));
        }
        case ArgumentKind::Bool:
            return BoolText(v->boolVal != VARIANT_FALSE);
        case ArgumentKind::Char:
            return Int64Text(v->cVal);
        case ArgumentKind::UChar:
            return UInt64Text(v->bVal);
        case ArgumentKind::Hyper:
            return Int64Text(v->llVal);
        case ArgumentKind::UHyper:
            return UInt64Text(v->ullVal);
        case ArgumentKind::Currency:
            return CurrencyText(v->cyVal.int64);
        case ArgumentKind::Date: {
            std::string text;
            if (!DateText(v->date, text)) throw HResultError(E_INVALIDARG);
            return text;
        }
        case ArgumentKind::Error:
            std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(v->scode));
            return buf;
        case ArgumentKind::Decimal: {
            const DECIMAL& d = record.decimal;
            if (d.scale > 28) throw HResultError(E_INVALIDARG);
            return DecimalText({(d.sign & DECIMAL_NEG) != 0, d.scale, d.Hi32, d.Lo64});
        }
        case ArgumentKind::Variant:
        case ArgumentKind::SafeArray:
            throw HResultError(E_UNEXPECTED);  // written whole by TypedValueElement
        case ArgumentKind::Unsupported:
            break;
    }
    return std::string();
}

std::string AccessorAttributes(const ArgumentRecord& record) {
    std::string bits;
    if (record.kind == ArgumentKind::Float)
        bits = FloatNanBits(&record.value.Get()->fltVal);
    else if (record.kind == ArgumentKind::Double)
        bits = DoubleNanBits(&record.value.Get()->dblVal);
    if (bits.empty()) return bits;
    return std::string(" xmlns:COM=\"") + ComUri + "\" COM:" + kComBitsAttribute + "=\"" + bits +
           '"';
}

std::string TypedValueElement(const std::string& name, const ArgumentRecord& record) {
    ValueMarkup markup;
    const VARIANT* v = record.value.Get();
    if (record.kind == ArgumentKind::Variant)
        Check(VariantMarkup(*v, markup));
    else
        Check(SafeArrayMarkup(v->parray, static_cast<VARTYPE>(v->vt & VT_TYPEMASK), markup));
    return ElementMarkup(name, markup);
}

}  // namespace quenby::extension
