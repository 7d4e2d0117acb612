#include "type_library_load.h"

#include "kept_stores.h"

namespace quenby::extension {
namespace {

CriticalSection g_typeLibraryLock;

}  // namespace

KeptLibraries::~KeptLibraries() {
    Lock guard(g_typeLibraryLock);
    byPath_.clear();
}

LoadedTypeLibrary::~LoadedTypeLibrary() { Release(); }

HRESULT LoadedTypeLibrary::Load(const wchar_t* path) {
    const std::wstring key(path);
    const std::optional<FileIdentity> identity = FileIdentity::Of(key);
    KeptLibraries& store = Kept().libraries;
    Lock guard(g_typeLibraryLock);
    library_.Reset();
    keptLoad_ = 0;
    const void* outdated = nullptr;
    auto kept = store.byPath_.find(key);
    if (kept != store.byPath_.end()) {
        if (identity && kept->second.identity == *identity) {
            library_ = kept->second.library;
            keptLoad_ = kept->second.load;
            return S_OK;
        }
        outdated = kept->second.library.Get();
        store.byPath_.erase(kept);
    }
    HRESULT hr = LoadTypeLib(path, library_.Put());
    // The identity was taken before the load: a file replaced during it is loaded again next
    // time. A request still holding the outdated library makes the platform hand that one
    // out again; it is used as it would be without keeping, but not kept.
    if (SUCCEEDED(hr) && identity && library_.Get() != outdated) {
        keptLoad_ = ++store.loads_;
        store.byPath_[key] = {*identity, library_, keptLoad_};
    }
    return hr;
}

void LoadedTypeLibrary::Release() {
    Lock guard(g_typeLibraryLock);
    library_.Reset();
    keptLoad_ = 0;
}

}  // namespace quenby::extension
