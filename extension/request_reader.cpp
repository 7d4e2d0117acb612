#include "request_reader.h"

#include "soap_paths.h"

namespace quenby::portico {
namespace {

// The reader's own failures; each operation catches them and reports false.
struct DomError {};
struct PointerError {};

void CheckDom(HRESULT hr) {
    if (FAILED(hr)) throw DomError();
}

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

ComPtr<IXMLDOMNode> SelectSingle(IXMLDOMDocument* doc, const std::wstring& path) {
    ComPtr<IXMLDOMNode> node;
    Bstr query(path);
    CheckDom(doc->selectSingleNode(query.Get(), node.Put()));
    if (!node) throw PointerError();
    return node;
}

// The text of an element without a data type; no text is empty text.
Bstr NodeText(IXMLDOMNode* node) {
    Variant typed;
    CheckDom(node->get_nodeTypedValue(typed.Put()));
    if (typed->vt == VT_NULL || typed->vt == VT_EMPTY) return Bstr();
    if (typed->vt != VT_BSTR) CheckDom(VariantChangeType(typed.Get(), typed.Get(), 0, VT_BSTR));
    Bstr text = Bstr::Own(typed->bstrVal);
    typed->vt = VT_EMPTY;
    return text;
}

// The value of an attribute, or nothing when the node is no element or lacks it.
bool Attribute(IXMLDOMNode* node, const wchar_t* name, std::wstring& out) {
    ComPtr<IXMLDOMElement> element;
    if (FAILED(node->QueryInterface(__uuidof(IXMLDOMElement), element.PutVoid()))) return false;
    Variant value;
    Bstr attr(name);
    HRESULT hr = element->getAttribute(attr.Get(), value.Put());
    CheckDom(hr);
    if (hr != S_OK || value->vt != VT_BSTR) return false;
    out.assign(value->bstrVal, SysStringLen(value->bstrVal));
    return true;
}

}  // namespace

RequestReader::RequestReader(IXMLDOMDocument* document) : document_(document) {}

bool RequestReader::FindMethodElement(const wchar_t* methodName) {
    try {
        if (!document_ || !methodName) throw PointerError();
        const SoapPaths& p = Paths();
        body_ = SelectSingle(document_.Get(), Joined({p.envelope, p.body}));
        CheckDom(body_->get_firstChild(method_.Put()));
        if (!method_) throw PointerError();
        Bstr baseName;
        CheckDom(method_->get_baseName(baseName.Put()));
        return baseName.Str() == methodName;
    } catch (const DomError&) {
    } catch (const PointerError&) {
    }
    method_.Reset();
    return false;
}

bool RequestReader::ReadClsidHeader(BSTR* out) {
    try {
        if (!out || !document_) throw PointerError();
        const SoapPaths& p = Paths();
        ComPtr<IXMLDOMNode> node =
            SelectSingle(document_.Get(), Joined({p.envelope, p.header, p.clsid}));
        *out = NodeText(node.Get()).Detach();
        return true;
    } catch (const DomError&) {
    } catch (const PointerError&) {
    }
    return false;
}

int RequestReader::CountAccessors() {
    try {
        if (!method_) throw PointerError();
        ComPtr<IXMLDOMNodeList> children;
        CheckDom(method_->get_childNodes(children.Put()));
        if (!children) throw PointerError();
        long length = 0;
        CheckDom(children->get_length(&length));
        return static_cast<int>(length);
    } catch (const DomError&) {
    } catch (const PointerError&) {
    }
    return 0;
}

bool RequestReader::ReadAccessor(int index, BSTR* out) {
    try {
        if (!out || !method_ || !body_) throw PointerError();
        *out = nullptr;
        ComPtr<IXMLDOMNodeList> children;
        CheckDom(method_->get_childNodes(children.Put()));
        if (!children) throw PointerError();
        ComPtr<IXMLDOMNode> accessor;
        CheckDom(children->get_item(index, accessor.Put()));
        if (!accessor) return true;  // no node is empty text

        std::wstring href;
        if (!Attribute(accessor.Get(), L"href", href)) {
            *out = NodeText(accessor.Get()).Detach();
            return true;
        }
        if (href.size() < 2 || href[0] != L'#') return false;
        const std::wstring id = href.substr(1);
        ComPtr<IXMLDOMNodeList> values;
        CheckDom(body_->get_childNodes(values.Put()));
        if (!values) throw PointerError();
        long count = 0;
        CheckDom(values->get_length(&count));
        for (long i = 0; i < count; ++i) {
            ComPtr<IXMLDOMNode> value;
            CheckDom(values->get_item(i, value.Put()));
            std::wstring valueId;
            if (value && Attribute(value.Get(), L"id", valueId) && valueId == id) {
                *out = NodeText(value.Get()).Detach();
                return true;
            }
        }
    } catch (const DomError&) {
    } catch (const PointerError&) {
    }
    return false;
}

}  // namespace quenby::portico
