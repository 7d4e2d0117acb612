#include "namespace_table.h"

#include "stream_write.h"

#include <new>

namespace quenby {

using packet_detail::GuardedWrite;
using packet_detail::Put;

namespace {

void WriteDeclaration(std::ostream* os, const std::string& prefix, const std::string& uri) {
    Put(os, " xmlns:");
    Put(os, prefix);
    Put(os, "=\"");
    Put(os, uri);
    Put(os, "\"");
}

}  // namespace

NamespaceTable::NamespaceTable(Element* owner, NamespaceIndex rangeId)
    : owner(owner), rangeId(rangeId) {
    uris = {{SoapEnv, SoapEnvelopeUri}, {SoapEnc, SoapEncodingUri}, {Xsi, XsiUri}, {Com, ComUri}};
    prefixes = {{SoapEnv, "SOAP-ENV"}, {SoapEnc, "SOAP-ENC"}, {Xsi, "xsi"}, {Com, "COM"}};
}

NamespaceTable::~NamespaceTable() = default;

HRESULT NamespaceTable::Insert(const std::string& uri, const std::string& prefix,
                               NamespaceIndex* index) {
    if (!index) return E_POINTER;
    try {
        auto storedUri = uris.emplace(nextSlot, uri).first;
        try {
            prefixes.emplace(nextSlot, prefix);
        } catch (...) {
            uris.erase(storedUri);
            throw;
        }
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
    auto found = prefixes.find(index & 0xFFFF);
    return found == prefixes.end() ? std::string() : found->second;
}

HRESULT NamespaceTable::Stream(std::ostream* os) const {
    return GuardedWrite(os, "Internal error while streaming element namespaces, %#08x.",
                        "Unexpected application error while streaming element namespaces", [&] {
                            for (int slot = 0; slot < StandardSlotCount; ++slot) {
                                if (!declareStandard[slot]) continue;
                                WriteDeclaration(os, prefixes.at(slot), uris.at(slot));
                            }
                            for (auto it = prefixes.lower_bound(FirstInsertedSlot);
                                 it != prefixes.end(); ++it) {
                                WriteDeclaration(os, it->second, uris.at(it->first));
                            }
                        });
}

}  // namespace quenby
