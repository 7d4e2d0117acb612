// One request's call: catalog check, method description, argument decoding, the call
// through the vtable and the response.
#pragma once

#include "com_owners.h"

#include "document_pool.h"
#include "type_library_load.h"
#include "xml_dom.h"

#include <string>

namespace quenby::extension {

class SoapInvocation {
  public:
    // `responseCheck` is the document the response's check loads; the caller empties it once
    // the reply is out.
    SoapInvocation(BSTR iidText, BSTR methodName, xml::HeldDocuments::Lease& responseCheck);
    SoapInvocation(const SoapInvocation&) = delete;
    SoapInvocation& operator=(const SoapInvocation&) = delete;
    virtual ~SoapInvocation() = default;

    // 0 with the response's text (UTF-8), 1 when the request cannot be served.
    virtual int Process(IXMLDOMDocument* request, std::string& response);
    // The class the request URL's query names, for a request without a CLSID header entry.
    void SetQueryClass(const std::wstring& clsid) { queryClass = Bstr(clsid); }
    // The web server saw the registrations' watch unset after the whole request had come.
    void SetWatchQuiet(bool quiet) { watchQuiet = quiet; }

  private:
    int Run(IXMLDOMDocument* request, std::string& response);

    Bstr clsidText;
    Bstr iidText;
    Bstr methodName;
    Bstr queryClass;
    bool watchQuiet = false;
    xml::HeldDocuments::Lease& responseCheck;
};

// The catalog's check that the class serves the interface, and the class's type library.
// Writes the catalog diagnostic line on refusal and returns its HRESULT.
HRESULT LoadServedTypeLibrary(BSTR clsidText, BSTR iidText, LoadedTypeLibrary& typeLib);
// The same, with the catalog made under the registrations of that state (class_objects.h).
HRESULT LoadServedTypeLibrary(unsigned long long registrations, BSTR clsidText, BSTR iidText,
                              LoadedTypeLibrary& typeLib);

}  // namespace quenby::extension
