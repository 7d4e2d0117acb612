// The attributes one element carries: the standard SOAP-ENV flags and the caller's own,
// kept as finished texts.
#pragma once

#include "soap_names.h"

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

namespace quenby {

class Element;

class AttributeSet {
  public:
    explicit AttributeSet(Element* owner);
    AttributeSet(const AttributeSet&) = delete;
    AttributeSet& operator=(const AttributeSet&) = delete;
    virtual ~AttributeSet();

    // The element whose table resolves the prefixes of these attributes.
    void SetOwner(Element* element) { owner = element; }
    // Stores a standard flag; returns the previous one (0 for AllSlots or a slot out of range).
    unsigned char SetStandard(int slot, unsigned char value);
    // Appends ` prefix:name="value"`; a prefix that cannot be resolved adds nothing.
    HRESULT Insert(NamespaceIndex index, const std::string& name, const std::string& value);
    // The standard attributes, then the custom ones.
    HRESULT Stream(std::ostream* os) const;

  private:
    void WriteStandard(std::ostream* os) const;

    Element* owner;
    unsigned char standard[StandardSlotCount] = {0, 0, 0, 0};
    std::vector<std::string> custom;
};

}  // namespace quenby
