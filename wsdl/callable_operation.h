// One method as a SOAP stack sees it, read from the EncodedMethod the extension would
// call it by: the parts of its request and response messages with their XML Schema types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenby::wsdl {

struct ServicePart {
    std::wstring name;
    const char* schemaType;  // local name in the XML Schema namespace; an array's element's
    bool array = false;      // a SAFEARRAY: SOAP-ENC:Array of schemaType, declared in <types>
};

struct ServiceOperation {
    std::wstring name;                // as the type library spells it
    std::vector<ServicePart> input;   // the In and InOut parameters, in order
    std::vector<ServicePart> output;  // "return" (the HRESULT), then the Out and InOut ones
    std::size_t parameterCount = 0;   // as the description declares them
};

// The XML Schema type of a parameter's TypeCode as the extension converts it; null for a
// kind it does not carry.
const char* SchemaTypeOf(std::uint8_t typeCode);
// The XML Schema type of a SAFEARRAY's elements of that TypeCode as the wire types them
// (packet/variant_markup.h); "anyType" for VARIANTs, null for a kind no array carries.
const char* ArrayElementTypeOf(std::uint8_t elementCode);

// The operation of a description the extension can call; false for one it refuses (its
// return type, a kind it does not convert, an output not by reference, malformed bytes).
bool CallableOperation(const std::uint8_t* bytes, std::size_t size, ServiceOperation& out);

}  // namespace quenby::wsdl
