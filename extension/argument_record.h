// One declared parameter of the method being served: what the description says of it and
// the value cell the call reads or writes.
#pragma once

#include "com_owners.h"

#include <msxml2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quenby::extension {

enum class Direction { In, Out, InOut };

// The unsigned kinds hold the same bits as their signed counterparts and travel as them.
enum class ArgumentKind {
    Short,
    UShort,
    Int,
    UInt,
    Long,
    ULong,
    Float,
    Double,
    String,
    Bool,
    Char,
    UChar,
    Hyper,
    UHyper,
    Currency,
    Date,
    Decimal,
    Error,
    Variant,
    SafeArray,
    Unsupported
};

// Maps the TypeCode that follows the optional pointer code.
ArgumentKind KindOfTypeCode(std::uint8_t typeCode);

// The VARTYPE a member declares for a scalar kind (VT_EMPTY for a VARIANT or an array):
// Invoke's callee checks it, so the unsigned kinds, whose cells hold their signed
// counterparts' bits, go as themselves.
VARTYPE DeclaredVarType(ArgumentKind kind);

struct ArgumentRecord {
    Direction direction = Direction::In;
    bool byReference = false;
    std::string name;  // as the description holds it (ANSI code page)
    ArgumentKind kind = ArgumentKind::Unsupported;
    std::uint8_t elementCode = 0;  // a SafeArray's element, its TypeCode
    bool optional = false;         // [optional] without a default
    // VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_BOOL, VT_I1, VT_UI1, VT_I8, VT_UI8, VT_CY,
    // VT_DATE or VT_ERROR by kind; freed with the record. A Variant's cell is the VARIANT
    // itself; a SafeArray's is parray, the VARIANT typed VT_ARRAY and its element's kind.
    Variant value;
    // A DECIMAL's cell: it fills a VARIANT whole, type field included.
    DECIMAL decimal{};
    // The type library's [defaultvalue], VT_EMPTY when there is none.
    Variant defaultValue;

    // Zero or a null string, the start of an Out value; also the cell's type.
    void ResetValue();
    // An In or InOut value from the text of its accessor.
    void DecodeText(const std::wstring& text);
    // A Variant or SafeArray value from its accessor's element.
    void DecodeNode(IXMLDOMNode* element);
    // Whether DecodeText read a float or double NaN, whose bits its element may carry.
    bool HoldsNan() const;
    // The bits of such a NaN from its value's element (xml/variant_reader.h).
    void DecodeNanBits(IXMLDOMNode* element);
    // Whether the value is read from its accessor's element rather than its text.
    bool IsTyped() const {
        return kind == ArgumentKind::Variant || kind == ArgumentKind::SafeArray;
    }
    // The 4-byte stack slot: the value itself, or the address of the cell. An 8-byte value
    // takes two slots and a DECIMAL four; this is the first.
    std::uint32_t StackSlot();
    // The slots the parameter takes on the stack, appended in argument order.
    void AppendStackSlots(std::vector<std::uint32_t>& slots);
    bool HasAccessor() const { return direction != Direction::Out; }
    // The value a caller that leaves the parameter out passes: the default, converted to the
    // parameter's kind; for an [optional] VARIANT, VT_ERROR holding DISP_E_PARAMNOTFOUND.
    // False when it has none or the conversion fails.
    bool UseDefault();
};

// The text conversions the numbers go through: C atoi rules keeping the low bits, and the
// packet library's reading of floating-point text.
std::int32_t TextToInteger(const std::wstring& text);
std::int16_t TextToShort(const std::wstring& text);
float TextToFloat(const std::wstring& text);
double TextToDouble(const std::wstring& text);

// The slots of a call in argument order: interface pointer first, then each parameter.
std::vector<std::uint32_t> BuildArgumentSlots(void* object, std::vector<ArgumentRecord>& records);

}  // namespace quenby::extension
