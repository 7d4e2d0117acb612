// The namespaces one element knows: the four standard ones, and those inserted into it,
// which its opening tag declares.
#pragma once

#include "soap_names.h"

#include <windows.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quenby {

class Element;

class NamespaceTable {
  public:
    NamespaceTable(Element* owner, NamespaceIndex rangeId);
    NamespaceTable(const NamespaceTable&) = delete;
    NamespaceTable& operator=(const NamespaceTable&) = delete;
    virtual ~NamespaceTable();

    // Stores the namespace under the next slot and gives its index (-1 in a table without
    // a range: declared on the tag, but nothing can name it).
    HRESULT Insert(const std::string& uri, const std::string& prefix, NamespaceIndex* index);
    // Whether the tag declares a standard namespace; returns the previous flag.
    unsigned char Declare(int slot, unsigned char value);
    // True for the standard slots and for indexes of this table's own range.
    bool Holds(NamespaceIndex index) const;
    // Prefix of an index this table holds; empty for a slot never inserted.
    std::string PrefixOf(NamespaceIndex index) const;
    Element* Owner() const { return owner; }
    // The xmlns declarations, each with a leading blank.
    HRESULT Stream(std::ostream* os) const;

  private:
    Element* owner;
    NamespaceIndex rangeId;
    std::int32_t nextSlot = FirstInsertedSlot;
    unsigned char declareStandard[StandardSlotCount] = {0, 0, 0, 0};
    // The standard slots are the same in every table; inserted ones from FirstInsertedSlot
    // on, in slot order: {uri, prefix}.
    std::vector<std::pair<std::string, std::string>> inserted;
};

}  // namespace quenby
