// SteerageCmd wsdl: the WSDL document that Portico serves for an interface of a served
// class, written here for offline use with the endpoint URL given.
#pragma once

#include <string>

namespace quenby::config {

// The document (UTF-8 text widened) goes to out; errors to err as lines. Returns an exit
// code of the console front end. COM must be initialised.
int WriteServiceDescription(const std::wstring& clsidArgument, const std::wstring& iidArgument,
                            const std::wstring& url, std::wstring& out, std::wstring& err);

}  // namespace quenby::config
