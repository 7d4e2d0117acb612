#include "method_description.h"

#include "encoded_method_reader.h"

#include <cstring>
#include <string>

namespace quenby::extension {
namespace {

using namespace quenby::encoded;

Direction DirectionOf(std::uint8_t code) {
    // An entry without a DirectionCode is passed in, as a caller of the declared method would.
    return code == kDirectionOut     ? Direction::Out
           : code == kDirectionInOut ? Direction::InOut
                                     : Direction::In;
}

// A second-revision entry's OptionCode and its default value, when it has one.
bool ReadDefault(Reader& reader, ArgumentRecord& r) {
    std::uint8_t option = 0;
    std::size_t at = 0, size = 0;
    if (!reader.Option(option, at, size)) return false;
    r.optional = option == kOptionOptional;
    if (option == kOptionDefault || option == kOptionDefaultString)
        ReadDefaultValue(reader.At(at), option, size, r.defaultValue.Put());
    return true;
}

bool ReadParameter(Reader& reader, ArgumentRecord& r) {
    std::uint8_t direction = 0, code = 0;
    unsigned indirection = 0;
    if (!reader.Direction(direction) || !reader.Type(indirection, code, &r.elementCode) ||
        !reader.Name(r.name))
        return false;
    if (reader.SecondRevision() && !ReadDefault(reader, r)) return false;
    r.direction = DirectionOf(direction);
    r.byReference = indirection > 0;
    // A second pointer level is not a kind of value the call can carry.
    r.kind = indirection > 1 ? ArgumentKind::Unsupported : KindOfTypeCode(code);
    // An array of arrays, of pointers or of no value is no array the call carries.
    if (r.kind == ArgumentKind::SafeArray) {
        const ArgumentKind element = KindOfTypeCode(r.elementCode);
        if (element == ArgumentKind::Unsupported || element == ArgumentKind::SafeArray)
            r.kind = ArgumentKind::Unsupported;
    }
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
    out.dispatch = method.dispatch;
    out.memberId = method.memberId;
    out.invokeKind = method.invokeKind;
    out.resultLast = method.resultLast;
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
    if (!reader.Byte(b) || b != kEndTag || out.parameters.size() != method.parameterCount ||
        !reader.AtEnd())
        return false;
    // Invoke's result is written into a cell, as an Out parameter's value.
    return !out.resultLast ||
           (!out.parameters.empty() && out.parameters.back().direction == Direction::Out &&
            out.parameters.back().byReference);
}

bool IsServableSignature(const MethodDescription& method) {
    for (const ArgumentRecord& r : method.parameters) {
        if (r.kind == ArgumentKind::Unsupported) return false;
        if (r.direction != Direction::In && !r.byReference) return false;
    }
    return true;
}

}  // namespace quenby::extension
