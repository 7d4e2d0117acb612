#include "served_classes.h"

#include "raii.h"
#include "xml_dom.h"

#include <set>
#include <utility>

namespace quenby::portico {
namespace {

// Every (CLSID, IID) that an "Interface" element with "isOutgoing" false holds.
std::set<std::pair<std::wstring, std::wstring>> ServedKeys() {
    std::set<std::pair<std::wstring, std::wstring>> keys;
    RegKey key;
    std::wstring path;
    if (key.Open(HKEY_LOCAL_MACHINE, L"Software\\Quenby\\SOAP\\CatalogFile") != ERROR_SUCCESS ||
        key.GetString(L"", path) != ERROR_SUCCESS)
        return keys;
    ComPtr<IXMLDOMDocument> doc = xml::NewDocument();
    if (!xml::LoadFile(doc.Get(), path)) return keys;
    ComPtr<IXMLDOMElement> root = xml::DocumentElement(doc.Get());
    if (!root) return keys;
    for (ComPtr<IXMLDOMNode> object = xml::FirstChild(root.Get()); object;
         object = xml::NextSibling(object.Get())) {
        std::optional<std::wstring> clsid;
        if (xml::IsElement(object.Get())) clsid = xml::Attribute(object.Get(), L"CLSID");
        if (!clsid) continue;
        for (ComPtr<IXMLDOMNode> entry = xml::FirstChild(object.Get()); entry;
             entry = xml::NextSibling(entry.Get())) {
            if (!xml::IsElement(entry.Get()) || xml::NodeName(entry.Get()) != L"Interface" ||
                xml::Attribute(entry.Get(), L"isOutgoing") != std::wstring(L"false"))
                continue;
            if (auto iid = xml::Attribute(entry.Get(), L"IID")) keys.emplace(*clsid, *iid);
        }
    }
    return keys;
}

// The other half of the only key whose one half is `known`.
bool OnlyPartner(const std::wstring& known, bool knownIsClass, std::wstring& partner) {
    try {
        std::set<std::wstring> found;
        for (const auto& k : ServedKeys())
            if ((knownIsClass ? k.first : k.second) == known)
                found.insert(knownIsClass ? k.second : k.first);
        if (found.size() != 1) return false;
        partner = *found.begin();
        return true;
    } catch (const HResultError&) {
        return false;
    }
}

}  // namespace

bool OnlyServedClass(const std::wstring& iidText, std::wstring& clsidText) {
    return OnlyPartner(iidText, false, clsidText);
}

bool OnlyServedInterface(const std::wstring& clsidText, std::wstring& iidText) {
    return OnlyPartner(clsidText, true, iidText);
}

}  // namespace quenby::portico
