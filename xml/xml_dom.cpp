#include "xml_dom.h"

#include "com_owners.h"
#include "errors.h"
#include "memory_stream.h"
#include "parse_gate.h"
#include "system_owners.h"
#include "text_conversion.h"

namespace quenby::xml {

namespace {

// A null BSTR out of the DOM means an empty value.
std::wstring Take(BSTR b) { return Bstr::Own(b).Str(); }

std::wstring VariantText(VARIANT* v) {
    if (v->vt == VT_NULL || v->vt == VT_EMPTY) return std::wstring();
    if (v->vt != VT_BSTR) Check(VariantChangeType(v, v, 0, VT_BSTR));
    return v->bstrVal ? std::wstring(v->bstrVal, SysStringLen(v->bstrVal)) : std::wstring();
}

}  // namespace

ComPtr<IXMLDOMDocument> NewDocument(DocumentKind kind, WhiteSpace whiteSpace) {
    ComPtr<IXMLDOMDocument> doc;
    Check(doc.CreateInstance(kind == DocumentKind::FreeThreaded ? kFreeThreadedDomDocumentClsid
                                                                : kDomDocumentClsid));
    Check(doc->put_async(VARIANT_FALSE));
    if (whiteSpace == WhiteSpace::Keep) Check(doc->put_preserveWhiteSpace(VARIANT_TRUE));
    return doc;
}

bool LoadText(IXMLDOMDocument* doc, const std::wstring& text) {
    Bstr b(text);
    VARIANT_BOOL ok = VARIANT_FALSE;
    ParseGate gate;
    HRESULT hr = doc->loadXML(b.Get(), &ok);
    Check(hr);
    return hr == S_OK && ok == VARIANT_TRUE;
}

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) without NUL,
// starting with "<" but not with "<?". For such bytes the parser sees the same characters
// as in their UTF-16 form: a load of text stops at a NUL and skips leading blanks, and a
// declaration could name another encoding.
bool ParsesUndecoded(const char* bytes, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = p + size;
    if (size < 2 || p[0] != '<' || p[1] == '?') return false;
    auto continuation = [&](const unsigned char* q, int n, unsigned char lo, unsigned char hi) {
        if (end - q <= n) return false;
        if (q[1] < lo || q[1] > hi) return false;
        for (int i = 2; i <= n; ++i)
            if ((q[i] & 0xC0) != 0x80) return false;
        return true;
    };
    while (p < end) {
        const unsigned char c = *p;
        int n;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c == 0) return false;
        if (c < 0x80) {
            ++p;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (!continuation(p, n, lo, hi)) return false;
        p += n + 1;
    }
    return true;
}

}  // namespace

bool LoadUtf8Text(IXMLDOMDocument* doc, const char* bytes, size_t size) {
    if (!ParsesUndecoded(bytes, size))
        return LoadText(doc, AnsiToWide(bytes, static_cast<int>(size), CP_UTF8));
    // A byte array is parsed as UTF-8 from where it lies; this descriptor lends it.
    SAFEARRAY array = {};
    array.cDims = 1;
    array.fFeatures = FADF_AUTO | FADF_FIXEDSIZE;
    array.cbElements = 1;
    array.pvData = const_cast<char*>(bytes);
    array.rgsabound[0].cElements = static_cast<ULONG>(size);
    VARIANT source;
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = &array;
    VARIANT_BOOL ok = VARIANT_FALSE;
    ParseGate gate;
    HRESULT hr = doc->load(source, &ok);
    Check(hr);
    return hr == S_OK && ok == VARIANT_TRUE;
}

void Empty(IXMLDOMDocument* doc) {
    // No text: the DOM puts an empty document in place of the old one, parsing nothing.
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->loadXML(nullptr, &ok);
}

bool LoadFile(IXMLDOMDocument* doc, const std::wstring& path) {
    // Loading by path goes through the URL moniker machinery, several times the cost of the
    // parse for a small file; the bytes through a stream are decoded just the same.
    Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size) || size.HighPart != 0) return false;
    ComPtr<IStream> stream = NewMemoryStream();
    // An empty block cannot be locked: an empty file gets one byte, cut off below.
    ULARGE_INTEGER length = {};
    length.LowPart = size.LowPart ? size.LowPart : 1;
    Check(stream->SetSize(length));
    HGLOBAL block = nullptr;
    Check(GetHGlobalFromStream(stream.Get(), &block));
    void* bytes = GlobalLock(block);
    if (!bytes) throw HResultError(E_OUTOFMEMORY);
    DWORD got = 0;
    const bool read = ReadFile(file.Get(), bytes, size.LowPart, &got, nullptr) != FALSE;
    GlobalUnlock(block);
    if (!read || got != size.LowPart) return false;
    length.LowPart = got;
    Check(stream->SetSize(length));
    Variant source;
    source->vt = VT_UNKNOWN;
    source->punkVal = stream.Get();
    stream->AddRef();
    VARIANT_BOOL ok = VARIANT_FALSE;
    ParseGate gate;
    // From memory, a load can only fail on the bytes: the DOM reports that as E_FAIL where
    // a load by path reports S_FALSE, and both mean "did not load".
    return doc->load(*source.Get(), &ok) == S_OK && ok == VARIANT_TRUE;
}

void SaveFile(IXMLDOMDocument* doc, const std::wstring& path) {
    Variant target = Variant::FromBstr(path);
    ParseGate gate;  // a write that fails takes the parser's error path too
    Check(doc->save(*target.Get()));
}

std::wstring Xml(IXMLDOMNode* node) {
    BSTR b = nullptr;
    Check(node->get_xml(&b));
    return Take(b);
}

ComPtr<IXMLDOMNode> SelectNode(IXMLDOMNode* from, const std::wstring& path) {
    Bstr query(path);
    ComPtr<IXMLDOMNode> found;
    Check(from->selectSingleNode(query.Get(), found.Put()));
    return found;
}

std::optional<std::wstring> SelectText(IXMLDOMNode* from, const std::wstring& path) {
    ComPtr<IXMLDOMNode> node = SelectNode(from, path);
    if (!node) return std::nullopt;
    return Text(node.Get());
}

ComPtr<IXMLDOMElement> DocumentElement(IXMLDOMDocument* doc) {
    ComPtr<IXMLDOMElement> root;
    Check(doc->get_documentElement(root.Put()));
    return root;
}

ComPtr<IXMLDOMNode> FirstChild(IXMLDOMNode* node) {
    ComPtr<IXMLDOMNode> child;
    Check(node->get_firstChild(child.Put()));
    return child;
}

ComPtr<IXMLDOMNode> NextSibling(IXMLDOMNode* node) {
    ComPtr<IXMLDOMNode> next;
    Check(node->get_nextSibling(next.Put()));
    return next;
}

std::vector<ComPtr<IXMLDOMNode>> Children(IXMLDOMNode* node) {
    // Sibling steps, not list items: an item lookup may walk the list from its start.
    std::vector<ComPtr<IXMLDOMNode>> children;
    for (ComPtr<IXMLDOMNode> child = FirstChild(node); child; child = NextSibling(child.Get()))
        children.push_back(child);
    return children;
}

bool IsBlankText(IXMLDOMNode* node) {
    if (NodeType(node) != NODE_TEXT) return false;
    return NodeValue(node).find_first_not_of(L" \t\r\n") == std::wstring::npos;
}

std::vector<ComPtr<IXMLDOMNode>> SignificantChildren(IXMLDOMNode* node) {
    std::vector<ComPtr<IXMLDOMNode>> children;
    for (ComPtr<IXMLDOMNode> child = FirstChild(node); child; child = NextSibling(child.Get()))
        if (!IsBlankText(child.Get())) children.push_back(child);
    return children;
}

DOMNodeType NodeType(IXMLDOMNode* node) {
    DOMNodeType type = NODE_INVALID;
    Check(node->get_nodeType(&type));
    return type;
}

bool IsElement(IXMLDOMNode* node) { return NodeType(node) == NODE_ELEMENT; }

std::wstring NodeName(IXMLDOMNode* node) {
    BSTR b = nullptr;
    Check(node->get_nodeName(&b));
    return Take(b);
}

std::wstring BaseName(IXMLDOMNode* node) {
    BSTR b = nullptr;
    Check(node->get_baseName(&b));
    return Take(b);
}

std::wstring NamespaceUri(IXMLDOMNode* node) {
    BSTR b = nullptr;
    Check(node->get_namespaceURI(&b));
    return Take(b);
}

std::wstring NodeValue(IXMLDOMNode* node) {
    Variant v;
    Check(node->get_nodeValue(v.Put()));
    return VariantText(v.Get());
}

std::wstring TypedValue(IXMLDOMNode* node) {
    Variant v;
    Check(node->get_nodeTypedValue(v.Put()));
    return VariantText(v.Get());
}

std::wstring Text(IXMLDOMNode* node) {
    BSTR b = nullptr;
    Check(node->get_text(&b));
    return Take(b);
}

std::wstring CharacterData(IXMLDOMNode* node) {
    ComPtr<IXMLDOMCharacterData> data;
    Check(node->QueryInterface(__uuidof(IXMLDOMCharacterData), data.PutVoid()));
    BSTR b = nullptr;
    Check(data->get_data(&b));
    return Take(b);
}

std::optional<std::wstring> Attribute(IXMLDOMNode* node, const std::wstring& name) {
    ComPtr<IXMLDOMNamedNodeMap> map;
    Check(node->get_attributes(map.Put()));
    if (!map) return std::nullopt;  // not a node that has attributes
    Bstr b(name);
    ComPtr<IXMLDOMNode> attr;
    Check(map->getNamedItem(b.Get(), attr.Put()));
    if (!attr) return std::nullopt;
    return NodeValue(attr.Get());
}

std::vector<AttributeItem> Attributes(IXMLDOMNode* node) {
    std::vector<AttributeItem> items;
    ComPtr<IXMLDOMNamedNodeMap> map;
    Check(node->get_attributes(map.Put()));
    if (!map) return items;
    long count = 0;
    Check(map->get_length(&count));
    for (long i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> attr;
        Check(map->get_item(i, attr.Put()));
        items.push_back({NodeName(attr.Get()), NodeValue(attr.Get())});
    }
    return items;
}

ComPtr<IXMLDOMElement> CreateElement(IXMLDOMDocument* doc, const std::wstring& name) {
    Variant type;
    type->vt = VT_I4;
    type->lVal = NODE_ELEMENT;
    Bstr b(name);
    Bstr noNamespace(L"");
    ComPtr<IXMLDOMNode> node;
    Check(doc->createNode(*type.Get(), b.Get(), noNamespace.Get(), node.Put()));
    ComPtr<IXMLDOMElement> element;
    Check(node.As(element));
    return element;
}

ComPtr<IXMLDOMText> CreateText(IXMLDOMDocument* doc, const std::wstring& text) {
    Bstr b(text);
    ComPtr<IXMLDOMText> node;
    Check(doc->createTextNode(b.Get(), node.Put()));
    return node;
}

ComPtr<IXMLDOMNode> AppendChild(IXMLDOMNode* parent, IXMLDOMNode* child) {
    ComPtr<IXMLDOMNode> appended;
    Check(parent->appendChild(child, appended.Put()));
    return appended;
}

void RemoveChild(IXMLDOMNode* parent, IXMLDOMNode* child) {
    ComPtr<IXMLDOMNode> removed;
    Check(parent->removeChild(child, removed.Put()));
}

void SetAttribute(IXMLDOMElement* element, const std::wstring& name, const std::wstring& value) {
    Bstr b(name);
    Variant v = Variant::FromBstr(value);
    Check(element->setAttribute(b.Get(), *v.Get()));
}

ComPtr<IXMLDOMElement> AppendElement(IXMLDOMDocument* doc, IXMLDOMNode* parent,
                                     const std::wstring& name, const wchar_t* text) {
    ComPtr<IXMLDOMElement> element = CreateElement(doc, name);
    AppendChild(parent, element.Get());
    if (text) {
        ComPtr<IXMLDOMText> t = CreateText(doc, text);
        AppendChild(element.Get(), t.Get());
    }
    return element;
}

long CountElementsByTagName(IXMLDOMElement* element, const std::wstring& name) {
    Bstr b(name);
    ComPtr<IXMLDOMNodeList> list;
    Check(element->getElementsByTagName(b.Get(), list.Put()));
    long count = 0;
    Check(list->get_length(&count));
    return count;
}

}  // namespace quenby::xml
