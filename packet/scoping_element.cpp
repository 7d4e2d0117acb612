/*
 * Streams an element that has either child elements or text of its own, and owns those children.
 * Each of the three stream methods runs its body in GuardedWrite, so a failure raised inside comes
 * back as an HRESULT and is reported with that method's own lines. Both tag methods ask HasInside
 * afresh, so nothing may be inserted between the opening and the closing tag.
 */
#include "scoping_element.h"

#include "child_insert.h"
#include "stream_write.h"

namespace quenby {

using packet_detail::GuardedWrite;
using packet_detail::Put;
using packet_detail::Raise;

ScopingElement::ScopingElement(Element* parent, NamespaceIndex rangeId)
    : Element(parent, rangeId) {}

ScopingElement::~ScopingElement() {
    // Destroys the children front to back while the vector and the Element base still exist.
    for (auto& child : children) child.reset();
}

HRESULT ScopingElement::StreamContents(std::ostream* os) {
    return GuardedWrite(os, "Internal error while streaming scoping element contents, %#08x.",
                        "Unexpected application error while streaming scoping element contents",
                        [&] {
                            // Children win over text: contents is written only when there are
                            // none.
                            if (children.empty()) {
                                Put(os, contents);
                                return;
                            }
                            // Stops at the first result other than S_OK; earlier children are
                            // already in the stream.
                            for (auto& child : children) Raise(child->Stream(os));
                        });
}

HRESULT ScopingElement::StreamOpeningTag(std::ostream* os) {
    return GuardedWrite(os, "Internal error while streaming scoping element opening tag, %#08x.",
                        "Unexpected application error while streaming scoping element opening tag",
                        [&] { WriteOpeningTag(os, HasInside()); });
}

HRESULT ScopingElement::StreamClosingTag(std::ostream* os) {
    return GuardedWrite(os, "Internal error while streaming scoping element closing tag, %#08x.",
                        "Unexpected application error while streaming scoping element closing tag",
                        [&] { WriteClosingTag(os, HasInside()); });
}

HRESULT ScopingElement::InsertElement(const std::string& childName, NamespaceIndex index,
                                      IndependentElement** out) {
    return InsertChild(this, children, childName, index, out);
}

}  // namespace quenby
