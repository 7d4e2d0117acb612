// The file of a class's type library, as HKEY_CLASSES_ROOT records it.
#pragma once

#include <string>

namespace quenby::catalog {

// CLSID\<clsid>\TypeLib gives the LIBID; TypeLib\<LIBID>\<major>.<minor>\0\Win32 the path.
// The version key is looked up with decimal numbers ("1.10"), then, when absent, in the
// hexadecimal form that type library registration writes ("1.a"). Throws HResultError with
// HRESULT_FROM_WIN32 of the registry error.
std::string RegisteredTypeLibPath(const std::string& clsid, long major, long minor);

}  // namespace quenby::catalog
