#include "soap_paths.h"

namespace quenby::extension {
namespace {
const SoapPaths g_paths;
}

SoapPaths::SoapPaths()
    : envelope(SysAllocString(L"SOAP-ENV:Envelope")),
      header(SysAllocString(L"SOAP-ENV:Header")),
      body(SysAllocString(L"SOAP-ENV:Body")),
      clsid(SysAllocString(L"COM:CLSID")),
      object(SysAllocString(L"COM:Object")),
      separator(SysAllocString(L"/")),
      href(SysAllocString(L"href")) {}

SoapPaths::~SoapPaths() {
    SysFreeString(envelope);
    SysFreeString(header);
    SysFreeString(body);
    SysFreeString(clsid);
    SysFreeString(object);
    SysFreeString(separator);
    SysFreeString(href);
}

const SoapPaths& Paths() { return g_paths; }

}  // namespace quenby::extension
