#include "independent_element.h"

#include "child_insert.h"
#include "stream_write.h"

namespace quenby {

using packet_detail::GuardedWrite;
using packet_detail::Put;
using packet_detail::Raise;

IndependentElement::IndependentElement(Element* parent) : Element(parent) {}

IndependentElement::~IndependentElement() {
    for (auto& child : children) child.reset();
}

HRESULT IndependentElement::StreamContents(std::ostream* os) {
    return GuardedWrite(os, "Internal error while streaming independent element contents, %#08x.",
                        "Unexpected application error while independent scoping element contents",
                        [&] {
                            // Children take precedence: text is written only when there are none.
                            // The return leaves just the lambda, which GuardedWrite then treats as
                            // success.
                            if (children.empty()) {
                                Put(os, contents);
                                return;
                            }
                            // The first child that fails ends the loop. What its earlier siblings
                            // wrote stays in the stream.
                            for (auto& child : children) Raise(child->Stream(os));
                        });
}

HRESULT IndependentElement::StreamOpeningTag(std::ostream* os) {
    return GuardedWrite(
        os, "Internal error while streaming independent element opening tag, %#08x.",
        "Unexpected application error while streaming independent element opening tag",
        [&] { WriteOpeningTag(os, HasInside()); });
}

HRESULT IndependentElement::StreamClosingTag(std::ostream* os) {
    return GuardedWrite(
        os, "Internal error while streaming independent element closing tag, %#08x.",
        "Unexpected application error while streaming independent element closing tag",
        [&] { WriteClosingTag(os, HasInside()); });
}

HRESULT IndependentElement::InsertElement(const std::string& childName, NamespaceIndex index,
                                          EmbeddedElement** out) {
    return InsertChild(this, children, childName, index, out);
}

}  // namespace quenby
