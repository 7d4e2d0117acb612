// The served class's type library, loaded and released one thread at a time.
//
// The platform gives every loader of one path the same cached library. Its release drops
// the count to zero before it takes the cache's own lock, so a load of the same path on
// another thread in that moment is handed the library being freed, and the host faults.
// Holding one lock across every load and every release here closes that window: while a
// request holds the library, nobody else's release can be the last one.
#pragma once

#include "raii.h"

#include <oleauto.h>

namespace quenby::extension {

class LoadedTypeLibrary {
  public:
    LoadedTypeLibrary() = default;
    LoadedTypeLibrary(const LoadedTypeLibrary&) = delete;
    LoadedTypeLibrary& operator=(const LoadedTypeLibrary&) = delete;
    ~LoadedTypeLibrary();

    // LoadTypeLib of the path; a library loaded before is released first.
    HRESULT Load(const wchar_t* path);
    ITypeLib* Get() const { return library_.Get(); }

  private:
    void Release();

    ComPtr<ITypeLib> library_;
};

}  // namespace quenby::extension
