// An element that owns a namespace range and holds independent elements: the base of the
// Envelope, the Header and the Body.
#pragma once

#include "element.h"
#include "independent_element.h"

#include <memory>
#include <vector>

namespace quenby {

class ScopingElement : public Element {
  public:
    ScopingElement(Element* parent, NamespaceIndex rangeId);
    ~ScopingElement() override;

    HRESULT StreamContents(std::ostream* os) override;
    HRESULT StreamOpeningTag(std::ostream* os) override;
    HRESULT StreamClosingTag(std::ostream* os) override;

    // Appends an independent element; *out is borrowed and lives as long as the packet.
    virtual HRESULT InsertElement(const std::string& childName, NamespaceIndex index,
                                  IndependentElement** out);

  protected:
    bool HasInside() const { return !contents.empty() || !children.empty(); }

    std::vector<std::unique_ptr<IndependentElement>> children;
};

}  // namespace quenby
