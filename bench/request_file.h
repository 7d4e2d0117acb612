// Where the driver saves the request: the file named by the default value of
// HKLM\Software\Quenby\SOAP\HttpRequestFile.
#pragma once

#include <windows.h>

#include <string>

namespace quenby::bench {

// S_OK once the keys open, whether or not a file was written (a missing value or a file
// that cannot be made is not a failure); the registry error as an HRESULT otherwise.
HRESULT SaveToRequestFile(const std::string& text);

}  // namespace quenby::bench
