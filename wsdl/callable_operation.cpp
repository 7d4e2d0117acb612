#include "callable_operation.h"

#include "encoded_method.h"
#include "raii.h"

#include <cstring>

namespace quenby::wsdl {
namespace {

using namespace quenby::encoded;

// Reads front to back; every read fails past the end instead of reading beyond it.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;

    bool Next(std::uint8_t& b) {
        if (at >= size) return false;
        b = data[at++];
        return true;
    }
    bool Name(std::wstring& out) {
        const void* end = std::memchr(data + at, 0, size - at);
        if (!end) return false;
        const char* begin = reinterpret_cast<const char*>(data + at);
        const char* stop = static_cast<const char*>(end);
        out = AnsiToWide(std::string(begin, stop));
        at = static_cast<std::size_t>(stop - reinterpret_cast<const char*>(data)) + 1;
        return true;
    }
};

std::uint32_t Little32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The result is read from EAX and written as a signed decimal.
bool IsCallableReturn(std::uint8_t typeCode) {
    return typeCode != kTypePtr && typeCode != kTypeR4 && typeCode != kTypeR8;
}

}  // namespace

// The types of the texts the extension writes: unsigned values go as their signed
// counterparts (and are read keeping their low bits), so an unsigned type would promise
// answers that a toolkit then refuses.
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
        default:
            return nullptr;
    }
}

bool CallableOperation(const std::uint8_t* bytes, std::size_t size, ServiceOperation& out) {
    out = ServiceOperation();
    if (!bytes || size <= kInterfaceNameOffset || std::memcmp(bytes, kMagic, kMagicSize) != 0 ||
        bytes[kRevisionOffset] != kRevisionFirst || bytes[kRevisionOffset + 1] != kRevisionSecond ||
        bytes[kInterfaceTagOffset] != kInterfaceTag)
        return false;
    const std::uint32_t parameterList = Little32(bytes + kParameterListOffsetOffset);
    Bytes in{bytes, size, kInterfaceNameOffset};
    std::wstring interfaceName;
    std::uint8_t tag = 0, number = 0, count = 0, returnType = 0;
    if (!in.Name(interfaceName) || !in.Next(tag) || tag != kMethodTag || !in.Next(number) ||
        !in.Next(count) || !in.Next(returnType) || !IsCallableReturn(returnType) ||
        !in.Name(out.name) || in.at != parameterList)
        return false;
    out.output.push_back({L"return", "int"});

    unsigned entries = 0;
    for (;;) {
        std::uint8_t b = 0;
        if (!in.Next(b)) return false;
        if (b == kEndTag) break;
        if (entries++ == count) return false;
        // Without a DirectionCode the extension passes the parameter in.
        std::uint8_t direction = kDirectionIn;
        if (IsDirectionCode(b)) {
            direction = b;
            if (!in.Next(b)) return false;
        }
        const bool byReference = b == kTypePtr;
        if (byReference && !in.Next(b)) return false;
        ServicePart part{std::wstring(), SchemaTypeOf(b)};
        if (!part.schemaType || !in.Name(part.name)) return false;
        if (direction != kDirectionIn && !byReference) return false;
        if (direction != kDirectionOut) out.input.push_back(part);
        if (direction != kDirectionIn) out.output.push_back(part);
    }
    return entries == count && in.at == size;
}

}  // namespace quenby::wsdl
