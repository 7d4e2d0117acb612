// The SOAP request of one intercepted call: the four parts its packet is made from, and the
// message written into that packet from the call's parameters.
#pragma once

#include "call_frame.h"

#include <objidl.h>

#include <string>

namespace quenby {
class HttpPacket;
}

namespace quenby::surrogate {

// What the serializer reads of its interface surrogate, all ANSI.
struct SerializerTexts {
    std::string endpointUrl;
    std::string namespaceText;
    std::string clsidText;
    std::string iidText;
};

// What a call's packet is made from, read once from the method's description.
struct PacketParts {
    std::string endpointUrl;
    std::string interfaceName;
    std::string soapAction;  // the interface's IID text, "#", the method's name
    std::string methodName;
};

HRESULT BuildPacketParts(const SerializerTexts& texts, PacketParts& parts, IStream* stream);

// The method element's prefix: namespaceText before its first ":" (leading colons
// skipped); empty when there is none.
std::string NamespacePrefix(const std::string& namespaceText);

// `plainMarkup`, when given, is set to whether every name and text the request is written
// with is plain markup (plain_markup.h): its envelope is then well-formed as written.
HRESULT EncodeRequest(const SerializerTexts& texts, const std::string& methodName, CallFrame* frame,
                      HttpPacket* packet, bool* plainMarkup = nullptr);

// Integer text as the message carries it, the decimal signed value; floating-point values
// are written with the packet library's FloatText and DoubleText.
std::string IntegerText(long value);

}  // namespace quenby::surrogate
