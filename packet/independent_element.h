// A direct child of the Header or the Body: a header entry, the method element, or a
// further top-level value; it holds the embedded elements.
#pragma once

#include "element.h"
#include "embedded_element.h"

#include <memory>
#include <vector>

namespace quenby {

class IndependentElement : public Element {
  public:
    explicit IndependentElement(Element* parent);
    ~IndependentElement() override;

    HRESULT StreamContents(std::ostream* os) override;
    HRESULT StreamOpeningTag(std::ostream* os) override;
    HRESULT StreamClosingTag(std::ostream* os) override;

    // Appends an embedded element; *out is borrowed and lives as long as the packet.
    virtual HRESULT InsertElement(const std::string& childName, NamespaceIndex index,
                                  EmbeddedElement** out);

  protected:
    bool HasInside() const { return !contents.empty() || !children.empty(); }

    std::vector<std::unique_ptr<EmbeddedElement>> children;
};

}  // namespace quenby
