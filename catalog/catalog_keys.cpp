#include "catalog_keys.h"

#include "catalog_names.h"
#include "machine_settings.h"
#include "com_owners.h"
#include "errors.h"
#include "system_owners.h"
#include "xml_dom.h"

namespace quenby::catalog {

HRESULT ReadCatalogKeys(std::vector<CatalogKey>& keys) {
    keys.clear();
    RegKey key;
    LONG r = key.Open(HKEY_LOCAL_MACHINE, kCatalogFileKey);
    std::wstring path;
    if (r == ERROR_SUCCESS) r = key.GetString(L"", path);
    if (r != ERROR_SUCCESS) return HResultFromWin32(r);

    return Guarded([&]() -> HRESULT {
        ComPtr<IXMLDOMDocument> doc = xml::NewDocument();
        if (!xml::LoadFile(doc.Get(), path)) return E_UNEXPECTED;
        ComPtr<IXMLDOMElement> root = xml::DocumentElement(doc.Get());
        if (!root) return S_OK;
        for (const auto& object : xml::Children(root.Get())) {
            if (!xml::IsElement(object.Get())) continue;
            auto clsid = xml::Attribute(object.Get(), CATALOG_XML_WIDE(CATALOG_XML_CLSID));
            if (!clsid) continue;
            for (const auto& entry : xml::Children(object.Get())) {
                if (!xml::IsElement(entry.Get()) ||
                    xml::NodeName(entry.Get()) != CATALOG_XML_WIDE(CATALOG_XML_INTERFACE))
                    continue;
                keys.push_back(
                    {*clsid, xml::Attribute(entry.Get(), CATALOG_XML_WIDE(CATALOG_XML_IID)),
                     xml::Attribute(entry.Get(), CATALOG_XML_WIDE(CATALOG_XML_IS_OUTGOING)),
                     xml::Attribute(entry.Get(), CATALOG_XML_WIDE(CATALOG_XML_LIFETIME))});
            }
        }
        return S_OK;
    });
}

}  // namespace quenby::catalog
