// One request's call: catalog check, method description, argument decoding, the call
// through the vtable and the response.
#pragma once

#include "raii.h"

#include "xml_dom.h"

namespace quenby::portico {

class SoapInvocation {
  public:
    SoapInvocation(BSTR iidText, BSTR methodName);
    SoapInvocation(const SoapInvocation&) = delete;
    SoapInvocation& operator=(const SoapInvocation&) = delete;
    virtual ~SoapInvocation() = default;

    // 0 with a response document, 1 when the request cannot be served.
    virtual int Process(IXMLDOMDocument* request, IXMLDOMDocument** response);

  private:
    int Run(IXMLDOMDocument* request, IXMLDOMDocument** response);

    Bstr clsidText;
    Bstr iidText;
    Bstr methodName;
};

}  // namespace quenby::portico
