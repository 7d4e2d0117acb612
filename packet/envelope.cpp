/*
 * Builds the fixed frame of a message and writes it in order: Envelope tag, optional Header, Body,
 * end tag. The Envelope is the root, so prefix lookups from anywhere below end in its table. Its
 * two parts are members of their own and not entries in the inherited child list, which is why it
 * has its own Stream and tag methods.
 */
#include "envelope.h"

#include "stream_write.h"

#include <new>

namespace quenby {

using packet_detail::GuardedWrite;
using packet_detail::Put;
using packet_detail::Raise;

Header::Header(Envelope* envelope) : ScopingElement(envelope, HeaderRange) {
    SetName("Header");
    SetNamespaceIndex(SoapEnv);
}

Header::~Header() = default;

Body::Body(Envelope* envelope) : ScopingElement(envelope, BodyRange) {
    SetName("Body");
    SetNamespaceIndex(SoapEnv);
}

Body::~Body() = default;

Envelope::Envelope(HttpPacket* owningPacket)
    : ScopingElement(nullptr, EnvelopeRange), packet(owningPacket) {
    // The base constructor passed on a null parent, so the root has to resolve its attribute
    // prefixes through itself.
    attributes.SetOwner(this);
    SetName("Envelope");
    SetNamespaceIndex(SoapEnv);
    SetStandardAttribute(EncodingStyle, 1);
    // Header and Body use this prefix in their own tags without declaring it, so the declaration
    // has to stand here.
    DeclareStandardNamespace(SoapEnv, 1);
    body.reset(new Body(this));
}

Envelope::~Envelope() {
    body.reset();
    header.reset();
}

HRESULT Envelope::Stream(std::ostream* os) {
    return GuardedWrite(os, "Internal error while streaming envelope data, %#08x.",
                        "Unexpected application error while streaming envelope data", [&] {
                            Raise(StreamOpeningTag(os));
                            if (header) Raise(header->Stream(os));
                            Raise(body->Stream(os));
                            Raise(StreamClosingTag(os));
                        });
}

HRESULT Envelope::StreamOpeningTag(std::ostream* os) {
    return GuardedWrite(os, "Internal error while streaming envelope opening tag, %#08x.",
                        "Unexpected application error while streaming envelope opening tag", [&] {
                            // Always the open form. HasInside looks at contents and the child
                            // list, not at header and body, so the inherited version would write "
                            // />" ahead of the Body and leave out the end tag.
                            WriteTagStart(os);
                            Put(os, ">");
                        });
}

HRESULT Envelope::StreamClosingTag(std::ostream* os) {
    return GuardedWrite(os, "Internal error while streaming envelope closing tag, %#08x.",
                        "Unexpected application error while streaming envelope closing tag",
                        [&] { WriteEndTag(os); });
}

HRESULT Envelope::InsertElement(const std::string&, NamespaceIndex, IndependentElement** out) {
    if (!out) return E_POINTER;
    return E_NOTIMPL;
}

Header* Envelope::GetHeader() {
    if (!header) {
        try {
            // A failed allocation gives null, but the constructor also sets a string and can
            // throw, hence the catch. Either way header stays null and a later call tries again.
            header.reset(new (std::nothrow) Header(this));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return header.get();
}

}  // namespace quenby
