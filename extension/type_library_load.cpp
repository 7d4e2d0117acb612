#include "type_library_load.h"

#include "com_owners.h"
#include "file_identity.h"
#include "kept_stores.h"
#include "system_owners.h"
#include "trace.h"

#include <vector>

namespace quenby::extension {
namespace {

CriticalSection g_typeLibraryLock;

}  // namespace

KeptLibraries::~KeptLibraries() {
    Lock guard(g_typeLibraryLock);
    byPath_.Clear();
}

LoadedTypeLibrary::~LoadedTypeLibrary() { Release(); }

HRESULT LoadedTypeLibrary::Load(const wchar_t* path) {
    const std::wstring key(path);
    const std::optional<FileIdentity> identity = FileIdentity::Of(key);
    KeptLibraries& store = Kept().libraries;
    Lock guard(g_typeLibraryLock);
    library_.Reset();
    keptLoad_ = 0;
    // A path that names no plain file has no identity: a stamp that no kept entry has lets
    // its entry go.
    const FileIdentity stamp = identity ? *identity : FileIdentity{};
    std::vector<KeptLibraries::Entry> outdated;
    auto of = [&key](const KeptLibraries::Entry& e) { return e.path == key; };
    if (auto kept = store.byPath_.Take(stamp, of, &outdated)) {
        library_ = kept->library;
        keptLoad_ = kept->load;
        store.byPath_.Give(stamp, std::move(*kept));
        QUENBY_TRACE_KEPT("Portico type library", true);
        return S_OK;
    }
    // Released before the load, so that the platform reads the file again.
    const void* const outdatedLibrary = outdated.empty() ? nullptr : outdated.front().library.Get();
    outdated.clear();
    QUENBY_TRACE_KEPT("Portico type library", false);
    HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, library_.Put());
    // The identity was taken before the load: a file replaced during it is loaded again next
    // time. A request still holding the outdated library makes the platform hand that one
    // out again; it is used as it would be without keeping, but not kept.
    if (SUCCEEDED(hr) && identity && library_.Get() != outdatedLibrary) {
        keptLoad_ = ++store.loads_;
        store.byPath_.Give(*identity, {key, library_, keptLoad_});
    }
    return hr;
}

void LoadedTypeLibrary::Release() {
    Lock guard(g_typeLibraryLock);
    library_.Reset();
    keptLoad_ = 0;
}

}  // namespace quenby::extension
