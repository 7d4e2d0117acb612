// Loading a type library by its file for a catalogued class, without rewriting the
// registration another product made of it.
#pragma once

#include "com_owners.h"

#include <oleauto.h>

#include <string>

namespace quenby {

// The library at `path`, registered there only when its LIBID has no registration of its
// major version (at its minor or a later one). The platform registers a loaded library under
// the module's own name without its resource index ("vbscript.dll\3" becomes
// "vbscript.dll"), which would point another product's LIBID at the module's first library.
inline HRESULT LoadTypeLibraryRegisteringAbsent(const wchar_t* path, ITypeLib** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    hr = library->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    Bstr registered;
    const bool absent = FAILED(QueryPathOfRegTypeLib(
        attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, registered.Put()));
    library->ReleaseTLibAttr(attr);
    if (absent) {
        std::wstring registeredAs(path);
        hr = RegisterTypeLib(library.Get(), &registeredAs[0], nullptr);
        if (FAILED(hr)) return hr;
    }
    *out = library.Detach();
    return S_OK;
}

}  // namespace quenby
