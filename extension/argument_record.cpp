#include "argument_record.h"

#include "com_owners.h"
#include "encoded_method.h"
#include "automation_text.h"
#include "date_text.h"
#include "text_conversion.h"
#include "value_text.h"
#include "variant_reader.h"

#include <cmath>
#include <cstring>

namespace quenby::extension {

ArgumentKind KindOfTypeCode(std::uint8_t typeCode) {
    switch (typeCode) {
        case encoded::kTypeI2:
            return ArgumentKind::Short;
        case encoded::kTypeUI2:
            return ArgumentKind::UShort;
        case encoded::kTypeInt:
            return ArgumentKind::Int;
        case encoded::kTypeUInt:
            return ArgumentKind::UInt;
        case encoded::kTypeI4:
            return ArgumentKind::Long;
        case encoded::kTypeUI4:
            return ArgumentKind::ULong;
        case encoded::kTypeR4:
            return ArgumentKind::Float;
        case encoded::kTypeR8:
            return ArgumentKind::Double;
        case encoded::kTypeBstr:
            return ArgumentKind::String;
        case encoded::kTypeBool:
            return ArgumentKind::Bool;
        case encoded::kTypeI1:
            return ArgumentKind::Char;
        case encoded::kTypeUI1:
            return ArgumentKind::UChar;
        case encoded::kTypeI8:
            return ArgumentKind::Hyper;
        case encoded::kTypeUI8:
            return ArgumentKind::UHyper;
        case encoded::kTypeCy:
            return ArgumentKind::Currency;
        case encoded::kTypeDate:
            return ArgumentKind::Date;
        case encoded::kTypeDecimal:
            return ArgumentKind::Decimal;
        case encoded::kTypeError:
            return ArgumentKind::Error;
        case encoded::kTypeVariant:
            return ArgumentKind::Variant;
        case encoded::kTypeSafeArray:
            return ArgumentKind::SafeArray;
        default:
            return ArgumentKind::Unsupported;
    }
}

std::int32_t TextToInteger(const std::wstring& text) { return TextToInt32(WideToAnsi(text)); }

// Keeps the low 16 bits, so signed and unsigned kinds share one path: "65535" becomes 0xFFFF, read
// as -1, and "70000" becomes 4464. Copying the bytes avoids converting an out-of-range value to a
// signed type.
std::int16_t TextToShort(const std::wstring& text) {
    auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(TextToInteger(text)) & 0xFFFF);
    std::int16_t s;
    std::memcpy(&s, &low, sizeof(s));
    return s;
}

float TextToFloat(const std::wstring& text) { return quenby::TextToFloat(WideToAnsi(text)); }

double TextToDouble(const std::wstring& text) { return quenby::TextToDouble(WideToAnsi(text)); }

void ArgumentRecord::ResetValue() {
    VARIANT* v = value.Put();
    switch (kind) {
        case ArgumentKind::Short:
        case ArgumentKind::UShort:
            v->vt = VT_I2;
            v->iVal = 0;
            break;
        case ArgumentKind::Int:
        case ArgumentKind::UInt:
        case ArgumentKind::Long:
        case ArgumentKind::ULong:
            v->vt = VT_I4;
            v->lVal = 0;
            break;
        case ArgumentKind::Float:
            v->vt = VT_R4;
            v->fltVal = 0.0f;
            break;
        case ArgumentKind::Double:
            v->vt = VT_R8;
            v->dblVal = 0.0;
            break;
        case ArgumentKind::String:
            v->vt = VT_BSTR;
            v->bstrVal = nullptr;
            break;
        case ArgumentKind::Bool:
            v->vt = VT_BOOL;
            v->boolVal = VARIANT_FALSE;
            break;
        case ArgumentKind::Char:
            v->vt = VT_I1;
            v->cVal = 0;
            break;
        case ArgumentKind::UChar:
            v->vt = VT_UI1;
            v->bVal = 0;
            break;
        case ArgumentKind::Hyper:
            v->vt = VT_I8;
            v->llVal = 0;
            break;
        case ArgumentKind::UHyper:
            v->vt = VT_UI8;
            v->ullVal = 0;
            break;
        case ArgumentKind::Currency:
            v->vt = VT_CY;
            v->cyVal.int64 = 0;
            break;
        case ArgumentKind::Date:
            v->vt = VT_DATE;
            v->date = 0.0;
            break;
        case ArgumentKind::Error:
            v->vt = VT_ERROR;
            v->scode = 0;
            break;
        case ArgumentKind::Decimal:
            decimal = DECIMAL{};
            break;
        case ArgumentKind::Variant:
            break;
        case ArgumentKind::SafeArray:
            v->vt = static_cast<VARTYPE>(VT_ARRAY | encoded::VarTypeOf(elementCode));
            v->parray = nullptr;
            break;
        case ArgumentKind::Unsupported:
            break;
    }
}

void ArgumentRecord::DecodeNode(IXMLDOMNode* element) {
    ResetValue();
    if (kind == ArgumentKind::Variant) {
        Check(xml::ReadVariant(element, value.Put()));
    } else if (kind == ArgumentKind::SafeArray) {
        SAFEARRAY* array = nullptr;
        Check(xml::ReadSafeArray(element, encoded::VarTypeOf(elementCode), &array));
        value->parray = array;
    }
}

bool ArgumentRecord::HoldsNan() const {
    if (kind == ArgumentKind::Float) return std::isnan(value.Get()->fltVal);
    if (kind == ArgumentKind::Double) return std::isnan(value.Get()->dblVal);
    return false;
}

void ArgumentRecord::DecodeNanBits(IXMLDOMNode* element) {
    if (kind == ArgumentKind::Float)
        xml::RestoreNanBits(element, VT_R4, &value.Get()->fltVal);
    else if (kind == ArgumentKind::Double)
        xml::RestoreNanBits(element, VT_R8, &value.Get()->dblVal);
}

void ArgumentRecord::DecodeText(const std::wstring& text) {
    ResetValue();
    switch (kind) {
        case ArgumentKind::Short:
        case ArgumentKind::UShort:
            value->iVal = TextToShort(text);
            break;
        case ArgumentKind::Int:
        case ArgumentKind::UInt:
        case ArgumentKind::Long:
        case ArgumentKind::ULong:
            value->lVal = TextToInteger(text);
            break;
        case ArgumentKind::Float:
            value->fltVal = TextToFloat(text);
            break;
        case ArgumentKind::Double:
            value->dblVal = TextToDouble(text);
            break;
        case ArgumentKind::String:
            // An empty BSTR rather than a null one: callees need not test for null.
            value->bstrVal = Bstr(text).Detach();
            break;
        case ArgumentKind::Bool:
            value->boolVal = TextToBool(WideToAnsi(text)) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case ArgumentKind::Char:
        case ArgumentKind::UChar:
            value->bVal = static_cast<BYTE>(TextToInteger(text));
            break;
        case ArgumentKind::Hyper:
        case ArgumentKind::UHyper:
            value->ullVal = TextToUInt64Bits(WideToAnsi(text));
            break;
        case ArgumentKind::Currency:
            if (!TextToCurrency(WideToAnsi(text), value->cyVal.int64))
                throw HResultError(E_INVALIDARG);
            break;
        case ArgumentKind::Date:
            if (!TextToDate(WideToAnsi(text), value->date)) throw HResultError(E_INVALIDARG);
            break;
        case ArgumentKind::Error:
            value->scode = TextToInteger(text);
            break;
        case ArgumentKind::Decimal: {
            DecimalValue d;
            if (!TextToDecimal(WideToAnsi(text), d)) throw HResultError(E_INVALIDARG);
            decimal = DECIMAL{};
            decimal.sign = d.negative ? DECIMAL_NEG : 0;
            decimal.scale = d.scale;
            decimal.Hi32 = d.high;
            decimal.Lo64 = d.low;
            break;
        }
        case ArgumentKind::Variant:
        case ArgumentKind::SafeArray:
            throw HResultError(E_INVALIDARG);  // read from the element, never from text
        case ArgumentKind::Unsupported:
            break;
    }
}

namespace {

void* CellOf(ArgumentKind kind, VARIANT* v, DECIMAL* decimal) {
    switch (kind) {
        case ArgumentKind::Bool:
            return &v->boolVal;
        case ArgumentKind::Char:
        case ArgumentKind::UChar:
            return &v->bVal;
        case ArgumentKind::Hyper:
        case ArgumentKind::UHyper:
        case ArgumentKind::Currency:
            return &v->llVal;
        case ArgumentKind::Date:
            return &v->date;
        case ArgumentKind::Error:
            return &v->scode;
        case ArgumentKind::Decimal:
            return decimal;
        case ArgumentKind::Variant:
            return v;
        case ArgumentKind::SafeArray:
            return &v->parray;
        case ArgumentKind::Short:
        case ArgumentKind::UShort:
            return &v->iVal;
        case ArgumentKind::Int:
        case ArgumentKind::UInt:
        case ArgumentKind::Long:
        case ArgumentKind::ULong:
            return &v->lVal;
        case ArgumentKind::Float:
            return &v->fltVal;
        case ArgumentKind::Double:
            return &v->dblVal;
        case ArgumentKind::String:
            return &v->bstrVal;
        case ArgumentKind::Unsupported:
            break;
    }
    return nullptr;
}

}  // namespace

VARTYPE DeclaredVarType(ArgumentKind kind) {
    switch (kind) {
        case ArgumentKind::Short:
            return VT_I2;
        case ArgumentKind::UShort:
            return VT_UI2;
        case ArgumentKind::Int:
            return VT_INT;
        case ArgumentKind::UInt:
            return VT_UINT;
        case ArgumentKind::Long:
            return VT_I4;
        case ArgumentKind::ULong:
            return VT_UI4;
        case ArgumentKind::Float:
            return VT_R4;
        case ArgumentKind::Double:
            return VT_R8;
        case ArgumentKind::String:
            return VT_BSTR;
        case ArgumentKind::Bool:
            return VT_BOOL;
        case ArgumentKind::Char:
            return VT_I1;
        case ArgumentKind::UChar:
            return VT_UI1;
        case ArgumentKind::Hyper:
            return VT_I8;
        case ArgumentKind::UHyper:
            return VT_UI8;
        case ArgumentKind::Currency:
            return VT_CY;
        case ArgumentKind::Date:
            return VT_DATE;
        case ArgumentKind::Decimal:
            return VT_DECIMAL;
        case ArgumentKind::Error:
            return VT_ERROR;
        case ArgumentKind::Variant:
        case ArgumentKind::SafeArray:
        case ArgumentKind::Unsupported:
            break;
    }
    return VT_EMPTY;
}

bool ArgumentRecord::UseDefault() {
    if (kind == ArgumentKind::Variant) {
        if (optional) {
            // What a local caller's compiler passes for an [optional] VARIANT left out.
            VARIANT* v = value.Put();
            v->vt = VT_ERROR;
            v->scode = DISP_E_PARAMNOTFOUND;
            return true;
        }
        if (defaultValue->vt == VT_EMPTY) return false;
        return SUCCEEDED(VariantCopy(value.Put(), defaultValue.Get()));
    }
    const VARTYPE vt = DeclaredVarType(kind);
    if (defaultValue->vt == VT_EMPTY || vt == VT_EMPTY) return false;
    Variant converted;
    if (FAILED(VariantChangeTypeEx(converted.Put(), defaultValue.Get(), LOCALE_INVARIANT, 0, vt)))
        return false;
    ResetValue();
    if (kind == ArgumentKind::Decimal) {
        decimal = converted->decVal;
        decimal.wReserved = 0;
    } else if (kind == ArgumentKind::String) {
        value->bstrVal = converted->bstrVal;
        converted->vt = VT_EMPTY;  // the string is the record's now
    } else {
        // Every other kind's cell lies where the converted value's does.
        std::memcpy(&value->llVal, &converted->llVal, sizeof(value->llVal));
    }
    return true;
}

std::uint32_t ArgumentRecord::StackSlot() {
    VARIANT* v = value.Get();
    if (direction == Direction::In && !byReference) {
        std::uint32_t slot = 0;
        switch (kind) {
            case ArgumentKind::Short:
            case ArgumentKind::UShort: {
                auto low = static_cast<std::uint16_t>(v->iVal);
                slot = low;
                break;
            }
            case ArgumentKind::Int:
            case ArgumentKind::UInt:
            case ArgumentKind::Long:
            case ArgumentKind::ULong:
                slot = static_cast<std::uint32_t>(v->lVal);
                break;
            case ArgumentKind::Float:
                std::memcpy(&slot, &v->fltVal, sizeof(slot));
                break;
            case ArgumentKind::Double:
                std::memcpy(&slot, &v->dblVal, sizeof(slot));
                break;
            case ArgumentKind::String:
                slot = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(v->bstrVal));
                break;
            case ArgumentKind::Bool:
                slot = static_cast<std::uint16_t>(v->boolVal);
                break;
            case ArgumentKind::Char:
            case ArgumentKind::UChar:
                slot = v->bVal;
                break;
            case ArgumentKind::Error:
                slot = static_cast<std::uint32_t>(v->scode);
                break;
            case ArgumentKind::Hyper:
            case ArgumentKind::UHyper:
            case ArgumentKind::Currency:
            case ArgumentKind::Date:
            case ArgumentKind::Decimal:
            case ArgumentKind::Variant:
                std::memcpy(&slot, CellOf(kind, v, &decimal), sizeof(slot));
                break;
            case ArgumentKind::SafeArray:
                slot = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(v->parray));
                break;
            case ArgumentKind::Unsupported:
                break;
        }
        return slot;
    }
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(CellOf(kind, v, &decimal)));
}

void ArgumentRecord::AppendStackSlots(std::vector<std::uint32_t>& slots) {
    slots.push_back(StackSlot());
    if (direction != Direction::In || byReference) return;
    std::size_t bytes = 4;
    switch (kind) {
        case ArgumentKind::Double:
        case ArgumentKind::Hyper:
        case ArgumentKind::UHyper:
        case ArgumentKind::Currency:
        case ArgumentKind::Date:
            bytes = 8;
            break;
        case ArgumentKind::Decimal:
            bytes = sizeof(DECIMAL);
            break;
        case ArgumentKind::Variant:
            bytes = sizeof(VARIANT);
            break;
        default:
            break;
    }
    const auto* cell = static_cast<const std::uint8_t*>(kind == ArgumentKind::Double
                                                            ? static_cast<void*>(&value->dblVal)
                                                            : CellOf(kind, value.Get(), &decimal));
    for (std::size_t at = 4; at < bytes; at += 4) {
        std::uint32_t next = 0;
        std::memcpy(&next, cell + at, sizeof(next));
        slots.push_back(next);
    }
}

std::vector<std::uint32_t> BuildArgumentSlots(void* object, std::vector<ArgumentRecord>& records) {
    std::vector<std::uint32_t> slots;
    // Room for the worst case, every parameter a double by value, plus the object: three records
    // reserve seven slots.
    slots.reserve(2 * records.size() + 1);
    slots.push_back(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object)));
    // The reference matters: slots may hold addresses inside these records, and a copy's would
    // dangle. The vector must not be resized or destroyed before the call is over.
    for (ArgumentRecord& r : records) r.AppendStackSlots(slots);
    return slots;
}

}  // namespace quenby::extension
