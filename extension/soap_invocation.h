// One request's call: catalog check, method description, argument decoding, the call
// through the vtable and the response.
#pragma once

#include "com_owners.h"

#include "document_pool.h"
#include "request_snapshot.h"
#include "xml_dom.h"

#include <string>

namespace quenby::extension {

class SoapInvocation {
  public:
    SoapInvocation(BSTR iidText, BSTR methodName);
    SoapInvocation(const SoapInvocation&) = delete;
    SoapInvocation& operator=(const SoapInvocation&) = delete;
    ~SoapInvocation() = default;

    // Null with the response's text (UTF-8), or why the request cannot be served (also
    // written to the debugger output).
    const char* Process(IXMLDOMDocument* request, std::string& response);
    // The class the request URL's query names, for a request without a CLSID header entry.
    void SetQueryClass(const std::wstring& clsid) { queryClass = Bstr(clsid); }

  private:
    // Null, or the refusal's reason.
    const char* Run(IXMLDOMDocument* request, std::string& response);

    Bstr clsidText;
    Bstr iidText;
    Bstr methodName;
    Bstr queryClass;
};

// The catalog's check that the class serves the interface, and the class's type library,
// loaded into the snapshot, whose registrations the catalog object is made under. Writes the
// catalog diagnostic line on refusal and returns its HRESULT.
HRESULT LoadServedTypeLibrary(RequestSnapshot& snapshot, BSTR clsidText, BSTR iidText);

}  // namespace quenby::extension
