#include "type_library_load.h"

namespace quenby::extension {
namespace {
CriticalSection g_typeLibraryLock;
}

LoadedTypeLibrary::~LoadedTypeLibrary() { Release(); }

HRESULT LoadedTypeLibrary::Load(const wchar_t* path) {
    Lock guard(g_typeLibraryLock);
    library_.Reset();
    return LoadTypeLib(path, library_.Put());
}

void LoadedTypeLibrary::Release() {
    Lock guard(g_typeLibraryLock);
    library_.Reset();
}

}  // namespace quenby::extension
