// What the encoder's tests share: fixture type libraries, streams, and a reader that splits
// an EncodedMethod into its records while checking its framing.
#pragma once

#include "raii.h"

#include <string>
#include <vector>

namespace quenby::test::enc {

constexpr wchar_t kAnyClsid[] = L"{5C7A0E01-4D2B-4C1A-9E11-0000000000C0}";
constexpr wchar_t kIFoo[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000002}";
constexpr wchar_t kIDualThing[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000012}";
constexpr wchar_t kIShapes[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000022}";
constexpr wchar_t kIUnsupported[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000032}";
constexpr wchar_t kIVariantArg[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000033}";
constexpr wchar_t kIVariantPtrArg[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000034}";
constexpr wchar_t kIFirstBad[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000035}";
constexpr wchar_t kILastBad[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000036}";
constexpr wchar_t kIBadReturn[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000037}";
constexpr wchar_t kIEmpty[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000038}";
constexpr wchar_t kILongNames[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000042}";
constexpr wchar_t kAbsent[] = L"{5C7A0E01-4D2B-4C1A-9E11-0000000000FF}";

// The IFoo example's description of Add, byte for byte.
std::string IFooAddBytes();

GUID Guid(const wchar_t* text);
// A fixture type library from the build's bin folder.
ComPtr<ITypeLib> LoadFixture(const wchar_t* file);
ComPtr<IStream> NewStream();
// Everything the stream holds, whatever its position; the position is kept.
std::string StreamBytes(IStream* stream);
ULONGLONG StreamPosition(IStream* stream);
std::string Hex(const std::string& bytes);

struct Parameter {
    int direction = -1;  // the direction code, or -1 when the entry has none
    std::string type;    // the type-code bytes
    std::string name;
};

struct Description {
    std::string error;  // empty when the framing is sound
    std::uint32_t parameterListOffset = 0;
    std::string interfaceName;
    bool hasMethod = false;
    int methodNumber = -1;
    int parameterCount = -1;
    std::string returnType;
    std::string methodName;
    std::vector<Parameter> parameters;
};

Description Parse(const std::string& bytes);

}  // namespace quenby::test::enc
