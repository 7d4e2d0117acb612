/*
 * Writes one element as XML: opening tag, contents, closing tag. The tag's prefix is looked up
 * only when the tag is written, in this element's own table first and then up through the parents.
 * The four Stream methods run under GuardedWrite and return an HRESULT, while the Write helpers
 * raise and rely on the guard of their caller. Derived classes replace the Stream steps and reuse
 * the helpers.
 */
#include "element.h"

#include "stream_write.h"

#include <new>

namespace quenby {

using packet_detail::GuardedWrite;
using packet_detail::Put;
using packet_detail::Raise;

// Both members get the parent, not this element. The table's owner is where GetPrefix goes next,
// so passing this element would make that lookup call itself without end.
Element::Element(Element* parent, NamespaceIndex rangeId)
    : parent(parent), attributes(parent), namespaces(parent, rangeId) {}

Element::~Element() = default;

HRESULT Element::Stream(std::ostream* os) {
    return GuardedWrite(os, "Internal error while streaming element, %#08x.",
                        "Unexpected application error while streaming element", [&] {
                            // Raise turns a failed step into an exception, so the later steps are
                            // skipped. A step whose body failed has already reported its own line,
                            // and this level adds another.
                            Raise(StreamOpeningTag(os));
                            Raise(StreamContents(os));
                            Raise(StreamClosingTag(os));
                        });
}

HRESULT Element::StreamContents(std::ostream* os) {
    return GuardedWrite(os, "Internal error while streaming element contents, %#08x.",
                        "Unexpected application error while streaming element contents",
                        [&] { Put(os, contents); });
}

HRESULT Element::StreamOpeningTag(std::ostream* os) {
    return GuardedWrite(os, "Internal error while streaming element opening tag, %#08x.",
                        "Unexpected application error while streaming element opening tag",
                        [&] { WriteOpeningTag(os, !contents.empty()); });
}

HRESULT Element::StreamClosingTag(std::ostream* os) {
    return GuardedWrite(os, "Internal error while streaming element closing tag, %#08x.",
                        "Unexpected application error while streaming element closing tag",
                        [&] { WriteClosingTag(os, !contents.empty()); });
}

void Element::SetName(const std::string& text) { name = text; }

void Element::SetNamespaceIndex(NamespaceIndex index) { namespaceIndex = index; }

void Element::SetContents(const std::string& text, bool cdata) {
    // Even empty text becomes non-empty contents in CDATA form, so the element gets a tag pair
    // instead of " />".
    contents = cdata ? "<![CDATA[" + text + "]]>" : text;
}

unsigned char Element::SetStandardAttribute(int slot, unsigned char value) {
    return attributes.SetStandard(slot, value);
}

HRESULT Element::InsertAttribute(NamespaceIndex index, const std::string& attributeName,
                                 const std::string& value) {
    return attributes.Insert(index, attributeName, value);
}

HRESULT Element::InsertNamespace(const std::string& uri, const std::string& prefix,
                                 NamespaceIndex* index) {
    return namespaces.Insert(uri, prefix, index);
}

unsigned char Element::DeclareStandardNamespace(int slot, unsigned char value) {
    return namespaces.Declare(slot, value);
}

HRESULT Element::GetPrefix(NamespaceIndex index, std::string& prefix) const {
    // Without this exit, -1 would match no table and end at the root as E_INVALIDARG.
    if (index == NoNamespace) return S_OK;
    if (namespaces.Holds(index)) {
        try {
            prefix = namespaces.PrefixOf(index);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    // An index given out by the Header, such as 0x20004, fails below the Body: neither the Body
    // (0x40000) nor the Envelope (0x10000) holds it, and the Envelope has no owner to ask.
    const Element* up = namespaces.Owner();
    return up ? up->GetPrefix(index, prefix) : E_INVALIDARG;
}

std::string Element::TagPrefix() const {
    std::string prefix;
    // A tag whose namespace nobody declares would make the text unreadable.
    Raise(GetPrefix(namespaceIndex, prefix));
    return prefix;
}

void Element::WriteQualifiedName(std::ostream* os, const std::string& prefix) const {
    if (namespaceIndex != NoNamespace) {
        Put(os, prefix);
        Put(os, ":");
    }
    Put(os, name);
}

void Element::WriteTagStart(std::ostream* os) const {
    // Resolved before anything is written, so a tag that cannot be named leaves no "<".
    std::string prefix = TagPrefix();
    Put(os, "<");
    WriteQualifiedName(os, prefix);
    Raise(namespaces.Stream(os));
    Raise(attributes.Stream(os));
}

void Element::WriteEndTag(std::ostream* os) const {
    std::string prefix = TagPrefix();
    Put(os, "</");
    WriteQualifiedName(os, prefix);
    Put(os, ">");
}

void Element::WriteOpeningTag(std::ostream* os, bool hasInside) const {
    if (name.empty()) return;
    WriteTagStart(os);
    Put(os, hasInside ? ">" : " />");
}

void Element::WriteClosingTag(std::ostream* os, bool hasInside) const {
    // Needs the same hasInside as the opening tag: " />" has already closed the element, so an end
    // tag after it would have no partner.
    if (name.empty() || !hasInside) return;
    WriteEndTag(os);
}

}  // namespace quenby
