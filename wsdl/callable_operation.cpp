#include "callable_operation.h"

#include "encoded_method_reader.h"
#include "text_conversion.h"
#include "variant_markup.h"

namespace quenby::wsdl {
namespace {

using namespace quenby::encoded;

// The result is read from EAX and written as a signed decimal.
bool IsCallableReturn(std::uint8_t typeCode) {
    return typeCode != kTypePtr && typeCode != kTypeR4 && typeCode != kTypeR8;
}

}  // namespace

// The types of the texts the extension writes: 16- and 32-bit unsigned values go as their
// signed counterparts (and are read keeping their low bits), so an unsigned type would
// promise answers that a SOAP stack then refuses; 8- and 64-bit ones go unsigned.
const char* SchemaTypeOf(std::uint8_t typeCode) {
    switch (typeCode) {
        case kTypeI2:
        case kTypeUI2:
            return "short";
        case kTypeI4:  // 32 bits: xsd:long would promise 64
        case kTypeUI4:
        case kTypeInt:
        case kTypeUInt:
            return "int";
        case kTypeR4:
            return "float";
        case kTypeR8:
            return "double";
        case kTypeBstr:
            return "string";
        case kTypeBool:
            return "boolean";
        case kTypeI1:
            return "byte";
        case kTypeUI1:
            return "unsignedByte";
        case kTypeI8:
            return "long";
        case kTypeUI8:
            return "unsignedLong";
        case kTypeCy:
        case kTypeDecimal:
            return "decimal";
        case kTypeDate:
            return "dateTime";
        case kTypeError:
            return "int";
        case kTypeVariant:  // typed on the wire by its own xsi:type
            return "anyType";
        default:
            return nullptr;
    }
}

const char* ArrayElementTypeOf(std::uint8_t elementCode) {
    if (elementCode == kTypeVariant) return "anyType";
    return XsdTypeOf(VarTypeOf(elementCode));
}

bool CallableOperation(const std::uint8_t* bytes, std::size_t size, ServiceOperation& out) {
    out = ServiceOperation();
    Reader in(bytes, size);
    MethodHead method;
    if (!in.Head(method) || !IsCallableReturn(method.returnType) || !in.AtParameterList(method))
        return false;
    out.name = AnsiToWide(method.methodName);
    out.output.push_back({L"return", "int"});

    unsigned entries = 0;
    std::uint8_t b = 0;
    while (in.Peek(b) && b != kEndTag) {
        if (entries++ == method.parameterCount) return false;
        std::uint8_t direction = 0, code = 0, element = 0;
        unsigned indirection = 0;
        std::string name;
        if (!in.Direction(direction) || !in.Type(indirection, code, &element)) return false;
        // Without a DirectionCode the extension passes the parameter in.
        if (direction == 0) direction = kDirectionIn;
        const bool byReference = indirection > 0;
        const bool array = code == kTypeSafeArray;
        ServicePart part{std::wstring(),
                         indirection > 1 ? nullptr
                         : array         ? ArrayElementTypeOf(element)
                                         : SchemaTypeOf(code),
                         array};
        if (!part.schemaType || !in.Name(name) || !in.EntryEnd()) return false;
        part.name = AnsiToWide(name);
        if (direction != kDirectionIn && !byReference) return false;
        if (direction != kDirectionOut) out.input.push_back(part);
        if (direction != kDirectionIn) out.output.push_back(part);
    }
    out.parameterCount = entries;
    return in.Byte(b) && b == kEndTag && entries == method.parameterCount && in.AtEnd();
}

}  // namespace quenby::wsdl
