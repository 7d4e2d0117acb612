#include "selection.h"

#include "com_owners.h"

#include <cstring>

namespace quenby::config {
namespace {

// Copies as much as fits, always ending the text.
void CopyAnsi(const Bstr& text, char (&field)[kMaxPathChars]) {
    const std::string ansi = text.Ansi();
    // A text as long as the field or longer is cut to leave the last byte for the terminator.
    const size_t n = ansi.size() < sizeof(field) ? ansi.size() : sizeof(field) - 1;
    std::memcpy(field, ansi.data(), n);
    field[n] = '\0';
}

}  // namespace

bool DescribeSelection(ISOAPCatalog* catalog, const CObjectData* data, const CObjectData* parent,
                       SelectionNotify& notify) {
    const NMHDR header = notify.header;
    std::memset(&notify, 0, sizeof(notify));
    notify.header = header;
    if (data && data->kind == CObjectData::kClass) return false;
    if (!data || data->kind != CObjectData::kInterface || !data->encodable || !parent) return true;

    Bstr clsid(parent->GuidText()), iid(data->GuidText());
    Variant served = Variant::FromBool(false), remote = Variant::FromBool(true);
    // S_OK alone counts as registered; S_FALSE and a failed call both read as absent.
    notify.inCatalogServed =
        catalog->IsRegisteredInterface(clsid.Get(), iid.Get(), *served.Get()) == S_OK;
    notify.inCatalogRemote =
        catalog->IsRegisteredInterface(clsid.Get(), iid.Get(), *remote.Get()) == S_OK;
    if (notify.inCatalogRemote) {
        Bstr url, ns;
        if (catalog->GetEndpointURL(clsid.Get(), iid.Get(), *remote.Get(), url.Put()) == S_OK)
            CopyAnsi(url, notify.endpointUrl);
        if (catalog->GetNamespace(clsid.Get(), iid.Get(), *remote.Get(), ns.Put()) == S_OK)
            CopyAnsi(ns, notify.namespaceText);
    }
    notify.item = const_cast<CObjectData*>(data);
    notify.encodable = 1;
    return true;
}

}  // namespace quenby::config
