// Reads what the call needs from the request document: the method element, the CLSID
// header entry and the accessors' texts.
#pragma once

#include "raii.h"

#include "xml_dom.h"

#include <string>

namespace quenby::extension {

class RequestReader {
  public:
    explicit RequestReader(IXMLDOMDocument* document);
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;
    virtual ~RequestReader() = default;

    // The Body's first child, if its local name is methodName exactly.
    bool FindMethodElement(const wchar_t* methodName);
    bool ReadClsidHeader(BSTR* out);
    int CountAccessors();
    // The accessor's text; one that carries href="#X" gives the text of the Body's element
    // whose id is X, and false when no such element exists.
    bool ReadAccessor(int index, BSTR* out);

  private:
    ComPtr<IXMLDOMDocument> document_;
    ComPtr<IXMLDOMNode> body_;
    ComPtr<IXMLDOMNode> method_;
};

}  // namespace quenby::extension
