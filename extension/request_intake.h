// What the extension reads of an HTTP request: the body, in its character set, the
// SOAPAction header split into IID text and method name, and the query's parameters.
#pragma once

#include <windows.h>
#include <httpext.h>

#include <optional>
#include <string>
#include <string_view>

namespace quenby::extension {

// The whole body: what the server delivered with the request, then ReadClient for the rest.
// False when the client stops sending before the announced length.
bool ReadRequestBody(EXTENSION_CONTROL_BLOCK* ecb, std::string& body);

// The body as UTF-16 text; an 8-bit body ends at its first NUL. False for a code page of 0
// (a charset this machine cannot read) and for bytes that are not text of that code page.
bool DecodeBody(const std::string& body, UINT codePage, std::wstring& text);

// The bytes of a UTF-8 body that DecodeBody decodes: up to the first NUL, without a leading
// byte order mark. Loading them as UTF-8 gives the document that loading its text gives.
std::string_view Utf8BodyText(const std::string& body);

// The SOAPAction value split at its first '#', the value's enclosing quotation marks (if
// any) left out; false without a '#'.
bool SplitSoapAction(const std::string& value, std::wstring& iidText, std::wstring& methodName);

// The value of the query's first parameter of that name (matched without case; a name
// alone gives an empty value), percent-decoded from UTF-8; empty optional without one.
std::optional<std::wstring> QueryParameter(const std::string& query, const std::string& name);

}  // namespace quenby::extension
