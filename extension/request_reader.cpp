#include "request_reader.h"

#include "soap_paths.h"

namespace quenby::portico {
namespace {

// A node or list the DOM did not give; a failing DOM call arrives as HResultError. Each
// operation catches both and reports false.
struct PointerError {};

std::wstring Joined(std::initializer_list<BSTR> parts) {
    const BSTR separator = Paths().separator;
    if (!separator) throw PointerError();
    std::wstring path;
    for (BSTR p : parts) {
        if (!p) throw PointerError();
        if (!path.empty()) path += separator;
        path += p;
    }
    return path;
}

ComPtr<IXMLDOMNode> Required(ComPtr<IXMLDOMNode> node) {
    if (!node) throw PointerError();
    return node;
}

}  // namespace

RequestReader::RequestReader(IXMLDOMDocument* document) : document_(document) {}

bool RequestReader::FindMethodElement(const wchar_t* methodName) {
    try {
        if (!document_ || !methodName) throw PointerError();
        const SoapPaths& p = Paths();
        body_ = Required(xml::SelectNode(document_.Get(), Joined({p.envelope, p.body})));
        // The request keeps its white space: blank text before the method element is layout.
        ComPtr<IXMLDOMNode> first = xml::FirstChild(body_.Get());
        while (first && xml::IsBlankText(first.Get())) first = xml::NextSibling(first.Get());
        method_ = Required(first);
        if (xml::BaseName(method_.Get()) == methodName) return true;
    } catch (const HResultError&) {
    } catch (const PointerError&) {
    }
    method_.Reset();
    return false;
}

bool RequestReader::ReadClsidHeader(BSTR* out) {
    try {
        if (!out || !document_) throw PointerError();
        const SoapPaths& p = Paths();
        auto node =
            Required(xml::SelectNode(document_.Get(), Joined({p.envelope, p.header, p.clsid})));
        // The document keeps white space; around the GUID it is layout, not part of it.
        std::wstring text = xml::TypedValue(node.Get());
        const size_t first = text.find_first_not_of(L" \t\r\n");
        text = first == std::wstring::npos
                   ? std::wstring()
                   : text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
        *out = Bstr(text).Detach();
        return true;
    } catch (const HResultError&) {
    } catch (const PointerError&) {
    }
    return false;
}

int RequestReader::CountAccessors() {
    try {
        if (!method_) throw PointerError();
        return static_cast<int>(xml::SignificantChildren(method_.Get()).size());
    } catch (const HResultError&) {
    } catch (const PointerError&) {
    }
    return 0;
}

bool RequestReader::ReadAccessor(int index, BSTR* out) {
    try {
        if (!out || !method_ || !body_) throw PointerError();
        *out = nullptr;
        auto accessors = xml::SignificantChildren(method_.Get());
        if (index < 0 || static_cast<std::size_t>(index) >= accessors.size()) return true;
        IXMLDOMNode* accessor = accessors[static_cast<std::size_t>(index)].Get();
        std::optional<std::wstring> href = xml::Attribute(accessor, L"href");
        if (!href) {
            *out = Bstr(xml::TypedValue(accessor)).Detach();
            return true;
        }
        // A multi-reference value: the Body's element whose id the reference names.
        if (href->size() < 2 || (*href)[0] != L'#') return false;
        const std::wstring id = href->substr(1);
        for (auto& value : xml::Children(body_.Get())) {
            if (!xml::IsElement(value.Get())) continue;
            std::optional<std::wstring> valueId = xml::Attribute(value.Get(), L"id");
            if (valueId && *valueId == id) {
                *out = Bstr(xml::TypedValue(value.Get())).Detach();
                return true;
            }
        }
    } catch (const HResultError&) {
    } catch (const PointerError&) {
    }
    return false;
}

}  // namespace quenby::portico
