// The EncodedMethod byte format: the values its writer and every reader of it share.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstdint>

namespace quenby::encoded {

// Header: magic, two revision bytes, ParameterListOffset, then the interface record.
constexpr char kMagic[] = "WyndTose";  // written without its terminator
constexpr std::size_t kMagicSize = 8;
constexpr std::uint8_t kRevisionFirst = 0x01;
constexpr std::uint8_t kRevisionSecond = 0x00;
// The second revision (IEncodeVtable, docs/encoded-method.md): the same records, with the
// vtable slot as method number, the operation name as method name, every parameter entry
// led by a DirectionCode and ended by an OptionCode, and the type codes below.
constexpr std::uint8_t kRevision2First = 0x02;
// Its dispatch form (IEncodeDispatch): a dispinterface member, called through
// IDispatch::Invoke. Revision bytes 02 01; method number 0; a dispatch record between the
// method name and the parameter entries; the return type VT_HRESULT, a result of the member
// being an Out parameter entry (named kResultName when the member declares none).
constexpr std::uint8_t kDispatchRevisionSecond = 0x01;

constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kRevisionOffset = 8;
constexpr std::size_t kParameterListOffsetOffset = 10;  // unsigned 32-bit, little-endian
constexpr std::size_t kInterfaceTagOffset = 14;
constexpr std::size_t kInterfaceNameOffset = 15;

// Record tags.
constexpr std::uint8_t kInterfaceTag = 0x01;
constexpr std::uint8_t kMethodTag = 0x02;
constexpr std::uint8_t kEndTag = 0xFF;
// Dispatch form: the tag, the DISPID (signed 32-bit, little-endian), the INVOKEKIND (one
// byte) and one byte that is 1 when the last parameter entry receives Invoke's result.
constexpr std::uint8_t kDispatchTag = 0x03;
constexpr std::size_t kDispatchRecordSize = 7;
constexpr char kResultName[] = "retval";

// Direction codes leading a parameter entry; a parameter flagged neither way has none.
constexpr std::uint8_t kDirectionIn = 0x04;
constexpr std::uint8_t kDirectionOut = 0x08;
constexpr std::uint8_t kDirectionInOut = 0x10;

// Type codes, one byte per level of type; a pointer's code is followed by its target's.
constexpr std::uint8_t kTypeI2 = 0x12;
constexpr std::uint8_t kTypeI4 = 0x14;
constexpr std::uint8_t kTypeUI2 = 0x18;
constexpr std::uint8_t kTypeUI4 = 0x20;
constexpr std::uint8_t kTypeInt = 0x22;
constexpr std::uint8_t kTypeUInt = 0x24;
constexpr std::uint8_t kTypeR4 = 0x28;
constexpr std::uint8_t kTypeR8 = 0x30;
constexpr std::uint8_t kTypeBstr = 0x32;
constexpr std::uint8_t kTypeBool = 0x34;
constexpr std::uint8_t kTypeHResult = 0x38;
constexpr std::uint8_t kTypeVoid = 0x40;
constexpr std::uint8_t kTypePtr = 0x42;
// Second revision only. An enumeration is written as kTypeI4, an alias as what it names; a
// SAFEARRAY's code is followed by its element's.
constexpr std::uint8_t kTypeI1 = 0x44;
constexpr std::uint8_t kTypeUI1 = 0x46;
constexpr std::uint8_t kTypeI8 = 0x48;
constexpr std::uint8_t kTypeUI8 = 0x4A;
constexpr std::uint8_t kTypeCy = 0x4C;
constexpr std::uint8_t kTypeDate = 0x4E;
constexpr std::uint8_t kTypeDecimal = 0x50;
constexpr std::uint8_t kTypeError = 0x52;
constexpr std::uint8_t kTypeVariant = 0x54;
constexpr std::uint8_t kTypeSafeArray = 0x56;

// Second revision: what follows a parameter's name. A default value is the 16 bytes of its
// VARIANT as the type library holds it, or for a string a 32-bit count of UTF-16 units and
// the units, little-endian.
constexpr std::uint8_t kOptionRequired = 0x00;
constexpr std::uint8_t kOptionOptional = 0x01;
constexpr std::uint8_t kOptionDefault = 0x02;
constexpr std::uint8_t kOptionDefaultString = 0x03;

// Stack bytes: the interface pointer, any parameter but a double, a double parameter.
// The encoder reports its stack size by these counts, and no deliverable calls by it:
// Callward's gate needs a size for every slot, also where the encoder gives none (a type it
// does not describe, IDispatch's own methods) or a wrong one (4 bytes for a double result,
// which no caller pushes; a dual interface, described from its dispatch view), so it takes
// them from the type library's vtable view (surrogate/stack_size.h); Portico pushes the
// argument cells its description gives.
constexpr long kInterfacePointerBytes = 4;
constexpr long kSlotBytes = 4;
constexpr long kDoubleBytes = 8;
// Second revision: what a value of the type takes on the stack (a VARIANT and a DECIMAL
// are pushed whole); the bytes the description's stack size counts.
constexpr long ValueBytes(std::uint8_t code) {
    switch (code) {
        case kTypeR8:
        case kTypeI8:
        case kTypeUI8:
        case kTypeCy:
        case kTypeDate:
            return 8;
        case kTypeDecimal:
        case kTypeVariant:
            return 16;
        default:
            return kSlotBytes;
    }
}

// Names asked of a type library per method: the method's own and 63 parameters'.
constexpr unsigned kMaxNames = 64;
constexpr unsigned kMaxParameters = kMaxNames - 1;

// The code of a VARTYPE, or 0 when the type cannot be encoded.
constexpr std::uint8_t TypeCodeOf(VARTYPE vt) {
    switch (vt) {
        case VT_I2:
            return kTypeI2;
        case VT_I4:
            return kTypeI4;
        case VT_R4:
            return kTypeR4;
        case VT_R8:
            return kTypeR8;
        case VT_BSTR:
            return kTypeBstr;
        case VT_BOOL:
            return kTypeBool;
        case VT_UI2:
            return kTypeUI2;
        case VT_UI4:
            return kTypeUI4;
        case VT_INT:
            return kTypeInt;
        case VT_UINT:
            return kTypeUInt;
        case VT_VOID:
            return kTypeVoid;
        case VT_HRESULT:
            return kTypeHResult;
        case VT_PTR:
            return kTypePtr;
        default:
            return 0;
    }
}

// The code of a VARTYPE in the second revision, or 0 when it has none there (user-defined
// types are resolved by the writer).
constexpr std::uint8_t Revision2TypeCodeOf(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
            return kTypeI1;
        case VT_UI1:
            return kTypeUI1;
        case VT_I8:
            return kTypeI8;
        case VT_UI8:
            return kTypeUI8;
        case VT_CY:
            return kTypeCy;
        case VT_DATE:
            return kTypeDate;
        case VT_DECIMAL:
            return kTypeDecimal;
        case VT_ERROR:
            return kTypeError;
        case VT_VARIANT:
            return kTypeVariant;
        case VT_SAFEARRAY:
            return kTypeSafeArray;
        default:
            return TypeCodeOf(vt);
    }
}

// The VARTYPE of a code, or VT_EMPTY when the byte is no type code.
constexpr VARTYPE VarTypeOf(std::uint8_t code) {
    switch (code) {
        case kTypeI1:
            return VT_I1;
        case kTypeUI1:
            return VT_UI1;
        case kTypeI8:
            return VT_I8;
        case kTypeUI8:
            return VT_UI8;
        case kTypeCy:
            return VT_CY;
        case kTypeDate:
            return VT_DATE;
        case kTypeDecimal:
            return VT_DECIMAL;
        case kTypeError:
            return VT_ERROR;
        case kTypeVariant:
            return VT_VARIANT;
        case kTypeSafeArray:
            return VT_SAFEARRAY;
        case kTypeI2:
            return VT_I2;
        case kTypeI4:
            return VT_I4;
        case kTypeR4:
            return VT_R4;
        case kTypeR8:
            return VT_R8;
        case kTypeBstr:
            return VT_BSTR;
        case kTypeBool:
            return VT_BOOL;
        case kTypeUI2:
            return VT_UI2;
        case kTypeUI4:
            return VT_UI4;
        case kTypeInt:
            return VT_INT;
        case kTypeUInt:
            return VT_UINT;
        case kTypeVoid:
            return VT_VOID;
        case kTypeHResult:
            return VT_HRESULT;
        case kTypePtr:
            return VT_PTR;
        default:
            return VT_EMPTY;
    }
}

constexpr bool IsDirectionCode(std::uint8_t b) {
    return b == kDirectionIn || b == kDirectionOut || b == kDirectionInOut;
}

}  // namespace quenby::encoded
