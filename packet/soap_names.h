// The fixed names of a SOAP 1.1 message: standard namespace slots and their URIs, and the
// standard attribute slots.
#pragma once

#include <cstdint>

namespace quenby {

// An index into the namespace tables of a packet: -1, a standard slot, or a scoping
// element's range id OR'd with the slot it gave out.
using NamespaceIndex = std::int32_t;

constexpr NamespaceIndex NoNamespace = -1;

// Namespaces every table knows, by slot.
enum StandardNamespace : NamespaceIndex { SoapEnv = 0, SoapEnc = 1, Xsi = 2, Com = 3 };

// The SOAP-ENV attributes an element can carry, by slot.
enum StandardAttribute : int { EncodingStyle = 0, MustUnderstand = 1, Actor = 2, Root = 3 };

// Slot argument that sets every standard flag at once.
constexpr int AllSlots = -1;
constexpr int StandardSlotCount = 4;

// Range ids of the three scoping elements; the low 16 bits of an index are the slot.
constexpr NamespaceIndex EnvelopeRange = 0x10000;
constexpr NamespaceIndex HeaderRange = 0x20000;
constexpr NamespaceIndex BodyRange = 0x40000;
constexpr NamespaceIndex NoRange = -1;
constexpr int FirstInsertedSlot = 4;

constexpr const char* SoapEnvelopeUri = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* SoapEncodingUri = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* XsiUri = "http://www.w3.org/1999/XMLSchema/instance";
constexpr const char* ComUri = "urn:schemas-quenby-com:COM";
constexpr const char* SoapNextActorUri = "http://schemas.xmlsoap.org/soap/actor/next";

// The prefixes of the standard namespaces, by slot.
constexpr const char* StandardPrefixes[StandardSlotCount] = {"SOAP-ENV", "SOAP-ENC", "xsi", "COM"};

}  // namespace quenby
