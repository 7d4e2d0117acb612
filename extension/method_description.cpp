#include "method_description.h"

#include "encoded_method_reader.h"

namespace quenby::extension {
namespace {

using namespace quenby::encoded;

Direction DirectionOf(std::uint8_t code) {
    // An entry without a DirectionCode is passed in, as a caller of the declared method would.
    return code == kDirectionOut     ? Direction::Out
           : code == kDirectionInOut ? Direction::InOut
                                     : Direction::In;
}

bool ReadParameter(Reader& reader, ArgumentRecord& r) {
    std::uint8_t direction = 0, code = 0;
    unsigned indirection = 0;
    if (!reader.Direction(direction) || !reader.Type(indirection, code) || !reader.Name(r.name) ||
        !reader.EntryEnd())
        return false;
    r.direction = DirectionOf(direction);
    r.byReference = indirection > 0;
    // A second pointer level is not a kind of value the call can carry.
    r.kind = indirection > 1 ? ArgumentKind::Unsupported : KindOfTypeCode(code);
    r.ResetValue();
    return true;
}

}  // namespace

bool ParseMethodDescription(const std::uint8_t* bytes, std::size_t size, MethodDescription& out) {
    out = MethodDescription();
    Reader reader(bytes, size);
    MethodHead method;
    if (!reader.Head(method)) return false;
    out.returnType = method.returnType;
    out.methodName = std::move(method.methodName);
    // The result of the call is read from EAX: a pointer, float or double result is not.
    if (out.returnType == kTypePtr || out.returnType == kTypeR4 || out.returnType == kTypeR8)
        return false;
    if (!reader.AtParameterList(method)) return false;

    out.parameters.reserve(method.parameterCount);
    std::uint8_t b = 0;
    while (reader.Peek(b) && b != kEndTag) {
        if (out.parameters.size() == method.parameterCount) return false;
        ArgumentRecord r;
        if (!ReadParameter(reader, r)) return false;
        out.parameters.push_back(std::move(r));
    }
    // Every declared parameter takes a stack slot; a count the entries do not match would
    // unbalance the call.
    return reader.Byte(b) && b == kEndTag && out.parameters.size() == method.parameterCount &&
           reader.AtEnd();
}

bool IsServableSignature(const MethodDescription& method) {
    for (const ArgumentRecord& r : method.parameters) {
        if (r.kind == ArgumentKind::Unsupported) return false;
        if (r.direction != Direction::In && !r.byReference) return false;
    }
    return true;
}

}  // namespace quenby::extension
