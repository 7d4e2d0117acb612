// A child of an independent element, such as one accessor of a call; it has no children
// and is written exactly as an Element.
#pragma once

#include "element.h"

namespace quenby {

class EmbeddedElement : public Element {
  public:
    explicit EmbeddedElement(Element* parent) : Element(parent) {}
};

}  // namespace quenby
