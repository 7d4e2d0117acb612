/*
 * Holds an element's attributes and writes them out as text, the standard ones first and then the
 * custom ones in the order they were inserted. Standard attributes are only flags until Stream
 * runs, so their prefix is looked up at that moment; a custom attribute gets its prefix in Insert
 * and is stored as finished text. Both lookups go through the owner, and without one the names are
 * written with no prefix.
 */
#include "attribute_set.h"

#include "element.h"
#include "stream_write.h"

#include <new>

namespace quenby {

using packet_detail::GuardedWrite;
using packet_detail::Put;
using packet_detail::Raise;

namespace {

struct StandardAttributeText {
    const char* name;
    const char* value;
};

// The slot number indexes both this table and the `standard` flags, so the two must keep the same
// order.
constexpr StandardAttributeText kStandard[StandardSlotCount] = {
    {"encodingStyle", SoapEncodingUri},
    {"mustUnderstand", "1"},
    {"actor", SoapNextActorUri},
    {"root", "1"},
};

}  // namespace

AttributeSet::AttributeSet(Element* owner) : owner(owner) {}

AttributeSet::~AttributeSet() = default;

// Returns the slot's earlier flag; setting all slots, or naming one out of range, returns 0.
unsigned char AttributeSet::SetStandard(int slot, unsigned char value) {
    if (slot == AllSlots) {
        for (auto& flag : standard) flag = value;
        return 0;
    }
    if (slot < 0 || slot >= StandardSlotCount) return 0;
    unsigned char previous = standard[slot];
    standard[slot] = value;
    return previous;
}

HRESULT AttributeSet::Insert(NamespaceIndex index, const std::string& name,
                             const std::string& value) {
    try {
        std::string prefix;
        if (owner) {
            HRESULT hr = owner->GetPrefix(index, prefix);
            if (FAILED(hr)) return hr;
        }
        // The leading space separates the attributes, so Stream can write the texts back to back:
        // prefix m, name id and value 7 become ` m:id="7"`.
        std::string text = " ";
        if (!prefix.empty()) text += prefix + ":";
        text += name + "=\"" + value + "\"";
        custom.push_back(std::move(text));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT AttributeSet::Stream(std::ostream* os) const {
    return GuardedWrite(os, "Internal error while streaming element attribute, %#08x.",
                        "Unexpected application error while streaming element attribute", [&] {
                            WriteStandard(os);
                            for (const auto& text : custom) Put(os, text);
                        });
}

void AttributeSet::WriteStandard(std::ostream* os) const {
    bool any = false;
    for (auto flag : standard) any = any || flag;
    // With no flag set, the owner is not asked for a prefix.
    if (!any) return;
    std::string prefix;
    if (owner) Raise(owner->GetPrefix(SoapEnv, prefix));
    for (int slot = 0; slot < StandardSlotCount; ++slot) {
        if (!standard[slot]) continue;
        Put(os, " ");
        if (!prefix.empty()) {
            Put(os, prefix);
            Put(os, ":");
        }
        Put(os, kStandard[slot].name);
        Put(os, "=\"");
        Put(os, kStandard[slot].value);
        Put(os, "\"");
    }
}

}  // namespace quenby
