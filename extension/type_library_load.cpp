#include "type_library_load.h"

#include "com_owners.h"
#include "file_identity.h"
#include "system_owners.h"

#include <map>
#include <string>

namespace quenby::extension {
namespace {

struct KeptLibrary {
    FileIdentity identity;
    ComPtr<ITypeLib> library;
    unsigned long long load;
};

CriticalSection g_typeLibraryLock;
// Never destroyed at process exit, when the automation module may be gone before this one;
// ReleaseKept empties it while it is loaded.
auto& g_kept = *new std::map<std::wstring, KeptLibrary>();
unsigned long long g_loads = 0;

}  // namespace

LoadedTypeLibrary::~LoadedTypeLibrary() { Release(); }

HRESULT LoadedTypeLibrary::Load(const wchar_t* path) {
    const std::wstring key(path);
    const std::optional<FileIdentity> identity = FileIdentity::Of(key);
    Lock guard(g_typeLibraryLock);
    library_.Reset();
    keptLoad_ = 0;
    const void* outdated = nullptr;
    auto kept = g_kept.find(key);
    if (kept != g_kept.end()) {
        if (identity && kept->second.identity == *identity) {
            library_ = kept->second.library;
            keptLoad_ = kept->second.load;
            return S_OK;
        }
        outdated = kept->second.library.Get();
        g_kept.erase(kept);
    }
    HRESULT hr = LoadTypeLib(path, library_.Put());
    // The identity was taken before the load: a file replaced during it is loaded again next
    // time. A request still holding the outdated library makes the platform hand that one
    // out again; it is used as it would be without keeping, but not kept.
    if (SUCCEEDED(hr) && identity && library_.Get() != outdated) {
        keptLoad_ = ++g_loads;
        g_kept[key] = {*identity, library_, keptLoad_};
    }
    return hr;
}

void LoadedTypeLibrary::Release() {
    Lock guard(g_typeLibraryLock);
    library_.Reset();
    keptLoad_ = 0;
}

void LoadedTypeLibrary::ReleaseKept() {
    Lock guard(g_typeLibraryLock);
    g_kept.clear();
}

}  // namespace quenby::extension
