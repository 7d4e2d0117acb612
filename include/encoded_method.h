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

constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kRevisionOffset = 8;
constexpr std::size_t kParameterListOffsetOffset = 10;  // unsigned 32-bit, little-endian
constexpr std::size_t kInterfaceTagOffset = 14;
constexpr std::size_t kInterfaceNameOffset = 15;

// Record tags.
constexpr std::uint8_t kInterfaceTag = 0x01;
constexpr std::uint8_t kMethodTag = 0x02;
constexpr std::uint8_t kEndTag = 0xFF;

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

// The VARTYPE of a code, or VT_EMPTY when the byte is no type code.
constexpr VARTYPE VarTypeOf(std::uint8_t code) {
    switch (code) {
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
