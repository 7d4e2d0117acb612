#include "namespace_table.h"

#include "stream_write.h"

#include <new>

namespace quenby {

using packet_detail::GuardedWrite;
using packet_detail::Put;

namespace {

constexpr const char* kStandardUris[StandardSlotCount] = {SoapEnvelopeUri, SoapEncodingUri, XsiUri,
                                                          ComUri};

template <class Text>
void WriteDeclaration(std::ostream* os, const Text& prefix, const Text& uri) {
    Put(os, " xmlns:");
    Put(os, prefix);
    Put(os, "=\"");
    Put(os, uri);
    Put(os, "\"");
}

}  // namespace

NamespaceTable::NamespaceTable(Element* owner, NamespaceIndex rangeId)
    : owner(owner), rangeId(rangeId) {}

NamespaceTable::~NamespaceTable() = default;

HRESULT NamespaceTable::Insert(const std::string& uri, const std::string& prefix,
                               NamespaceIndex* index) {
    if (!index) return E_POINTER;
    try {
        // Stored before the index is given out, so a failed allocation uses up no slot. The first
        // insert into the Header's table gives 0x20000 | 4 = 0x20004; with NoRange the OR yields
        // -1 for every slot.
        inserted.emplace_back(uri, prefix);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *index = rangeId | nextSlot;
    ++nextSlot;
    return S_OK;
}

unsigned char NamespaceTable::Declare(int slot, unsigned char value) {
    if (slot == AllSlots) {
        for (auto& flag : declareStandard) flag = value;
        return 0;
    }
    if (slot < 0 || slot >= StandardSlotCount) return 0;
    unsigned char previous = declareStandard[slot];
    declareStandard[slot] = value;
    return previous;
}

bool NamespaceTable::Holds(NamespaceIndex index) const {
    if (index >= 0 && index < StandardSlotCount) return true;
    // The high bits must name exactly this table: an index mixing range bits names none.
    return (static_cast<std::uint32_t>(index) & 0xFFFF0000u) == static_cast<std::uint32_t>(rangeId);
}

std::string NamespaceTable::PrefixOf(NamespaceIndex index) const {
    const std::int32_t slot = index & 0xFFFF;
    if (slot < StandardSlotCount) return StandardPrefixes[slot];
    const size_t at = static_cast<size_t>(slot - FirstInsertedSlot);
    return at < inserted.size() ? inserted[at].second : std::string();
}

HRESULT NamespaceTable::Stream(std::ostream* os) const {
    return GuardedWrite(os, "Internal error while streaming element namespaces, %#08x.",
                        "Unexpected application error while streaming element namespaces", [&] {
                            for (int slot = 0; slot < StandardSlotCount; ++slot) {
                                if (!declareStandard[slot]) continue;
                                WriteDeclaration(os, StandardPrefixes[slot], kStandardUris[slot]);
                            }
                            for (const auto& ns : inserted)
                                WriteDeclaration(os, ns.second, ns.first);
                        });
}

}  // namespace quenby
