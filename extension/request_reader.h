// Reads what the call needs from the request document: the method element, the CLSID
// header entry and the accessors' texts.
#pragma once

#include "com_owners.h"

#include "xml_dom.h"

#include <optional>
#include <string>
#include <vector>

namespace quenby::extension {

class RequestReader {
  public:
    explicit RequestReader(IXMLDOMDocument* document);
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;
    virtual ~RequestReader() = default;

    // The Body's first child, if its local name is methodName exactly.
    bool FindMethodElement(const wchar_t* methodName);
    // The namespace name of the method element FindMethodElement found.
    std::wstring MethodNamespace();
    bool ReadClsidHeader(BSTR* out);
    // The text of the first "Object" header entry in the system's COM namespace (as
    // "COM:Object" or under any prefix bound to it), without the blanks around it; false
    // when there is none.
    bool ReadObjectHeader(std::wstring& out);
    int CountAccessors();
    // The accessor's text; one that carries href="#X" gives the text of the Body's element
    // whose id is X, and false when no such element exists.
    bool ReadAccessor(int index, BSTR* out);
    // The element holding the accessor's value: the accessor, or the Body's element its href
    // names; null when there is none.
    ComPtr<IXMLDOMNode> AccessorElement(int index);

  private:
    IXMLDOMNode* Envelope();
    // The first CLSID entry and the first object entry, in whichever Header each stands;
    // null where there is none.
    struct HeaderEntries {
        ComPtr<IXMLDOMNode> clsid;
        ComPtr<IXMLDOMNode> object;
    };
    const HeaderEntries& Entries();
    const std::vector<ComPtr<IXMLDOMNode>>& Accessors();
    // The accessor itself, or the referenced value; null when the reference finds nothing.
    ComPtr<IXMLDOMNode> ValueElement(IXMLDOMNode* accessor, bool* referenced);

    ComPtr<IXMLDOMDocument> document_;
    // Each found once: the document does not change while it is read.
    ComPtr<IXMLDOMNode> envelope_;
    ComPtr<IXMLDOMNode> body_;
    ComPtr<IXMLDOMNode> method_;
    std::optional<std::vector<ComPtr<IXMLDOMNode>>> accessors_;
    std::optional<HeaderEntries> entries_;
};

}  // namespace quenby::extension
