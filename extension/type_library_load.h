// The served class's type library, loaded and released one thread at a time, and kept
// between requests while its file stays the same.
//
// The platform gives every loader of one path the same cached library. Its release drops
// the count to zero before it takes the cache's own lock, so a load of the same path on
// another thread in that moment is handed the library being freed, and the host faults.
// Holding one lock across every load and every release here closes that window: while a
// request holds the library, nobody else's release can be the last one.
//
// A kept library is used again only while its file has the identity it had before the load
// (file_identity.h). When the file changed, the kept one is let go first, so that the load
// reads the new file; a path that names no plain file is loaded anew each time.
#pragma once

#include "com_owners.h"
#include "file_identity.h"
#include "kept_pool.h"

#include <oleauto.h>

#include <string>

namespace quenby::extension {

class LoadedTypeLibrary {
  public:
    LoadedTypeLibrary() = default;
    LoadedTypeLibrary(const LoadedTypeLibrary&) = delete;
    LoadedTypeLibrary& operator=(const LoadedTypeLibrary&) = delete;
    ~LoadedTypeLibrary();

    // The library at the path, loaded without registering it (the registration is its
    // product's); a library loaded before is released first.
    HRESULT Load(const wchar_t* path);
    ITypeLib* Get() const { return library_.Get(); }
    // A number for the kept load this library is (the same for every request that uses it,
    // never again after the file changed); 0 when it is not kept.
    unsigned long long KeptLoad() const { return keptLoad_; }

  private:
    void Release();

    ComPtr<ITypeLib> library_;
    unsigned long long keptLoad_ = 0;
};

// The kept libraries, each under its file's identity (a member of kept_stores.h), let go
// under the load lock.
class KeptLibraries {
  public:
    KeptLibraries() = default;
    KeptLibraries(const KeptLibraries&) = delete;
    KeptLibraries& operator=(const KeptLibraries&) = delete;
    ~KeptLibraries();

  private:
    friend class LoadedTypeLibrary;
    struct Entry {
        std::wstring path;
        ComPtr<ITypeLib> library;
        unsigned long long load;
    };
    // Enough for every served class's library on a busy server.
    KeptPool<Entry, FileIdentity> byPath_{64};
    unsigned long long loads_ = 0;
};

}  // namespace quenby::extension
