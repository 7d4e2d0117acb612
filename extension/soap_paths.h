// The names the request is read by, matched as written (prefixes included).
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace quenby::extension {

struct SoapPaths {
    SoapPaths();
    SoapPaths(const SoapPaths&) = delete;
    SoapPaths& operator=(const SoapPaths&) = delete;
    ~SoapPaths();

    BSTR envelope;   // "SOAP-ENV:Envelope"
    BSTR header;     // "SOAP-ENV:Header"
    BSTR body;       // "SOAP-ENV:Body"
    BSTR clsid;      // "COM:CLSID"
    BSTR object;     // "COM:Object", the identifier of an object that lives per client object
    BSTR separator;  // "/"
    BSTR href;       // "href", the attribute of an accessor that refers to its value
};

// Made when the library loads and freed when it unloads; read-only in between.
const SoapPaths& Paths();

}  // namespace quenby::extension
