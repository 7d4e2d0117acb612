// The served method as its EncodedMethod describes it, read with every offset checked
// against the bytes the encoder gave.
#pragma once

#include "argument_record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenby::extension {

struct MethodDescription {
    std::string methodName;  // as the type library spells it (ANSI code page)
    std::uint8_t returnType = 0;
    std::vector<ArgumentRecord> parameters;
    // A dispinterface member (the dispatch form): called through IDispatch::Invoke by its
    // DISPID as its INVOKEKIND; when resultLast, the last parameter receives the result.
    bool dispatch = false;
    std::int32_t memberId = 0;
    std::uint8_t invokeKind = 0;
    bool resultLast = false;
};

// False for a description that is short, malformed or not served (pointer or floating-point
// return type); the parameters may still be Unsupported, which the caller checks.
bool ParseMethodDescription(const std::uint8_t* bytes, std::size_t size, MethodDescription& out);

// The signature checks before a call: every kind supported, every output by reference.
bool IsServableSignature(const MethodDescription& method);

}  // namespace quenby::extension
